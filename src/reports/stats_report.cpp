// tov stats: the activity of a node or of every node per day, hour or node:
// calls, distinct callers, new users, messages, transfers, pages, errors and
// the minutes online, every log streamed once.
#include <functional>
#include <map>
#include <mutex>
#include <unordered_set>

#include "bbs/state.hpp"
#include "reports/activity.hpp"
#include "reports/bulletin.hpp"
#include "reports/place.hpp"
#include "reports/reports.hpp"

namespace reports {
namespace {

constexpr const char* ErrorLogFile = "ERRORS.LOG";
constexpr const char* NewUsersFile = "NEWUSER.ASW";

struct Period {
  std::uint64_t Calls = 0;
  std::unordered_set<std::string> Callers;  // only their number is written
  std::uint64_t NewUsers = 0;
  bbs::VisitCounts Counts;
  std::uint64_t Errors = 0;
  std::uint64_t Minutes = 0;
};

// Periods by key: "YYYY-MM-DD", "YYYY-MM-DD HH" or the node number with
// leading zeros; "" for the lines whose date cannot be read.
using Periods = std::map<std::string, Period>;

// Days from 1 March of year 0.
std::int64_t DayNumber(const std::string& iso) {
  int year = std::stoi(iso.substr(0, 4));
  const int month = std::stoi(iso.substr(5, 2)), day = std::stoi(iso.substr(8, 2));
  if (month <= 2) --year;
  const std::int64_t era = year / 400, yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
}

// Of a valid HH:MM (or HH:MM:SS) time.
int MinuteOfDay(const std::string& time) {
  return ((time[0] - '0') * 10 + (time[1] - '0')) * 60 + (time[3] - '0') * 10 + (time[4] - '0');
}

enum class By { Day, Hour, Node };

// The callers a node's reading gathers before it adds its periods to the whole.
constexpr std::size_t SpillNames = 4096;

// What the minutes of a visit need of its log-on event.
struct LogonMoment {
  std::string Date, Time, Caller;
  int Node = 0;
};

struct Tally {
  const Request& Asked;
  Periods& Into;
  int Node = 1;
  // The visit open on this node: its log-on, for the minutes online.
  bool InVisit = false;
  LogonMoment Logon = {};
  By Kind = Asked.By == "node" ? By::Node : Asked.By == "hour" ? By::Hour : By::Day;
  // The period of the last event: a log's lines come a day at a time.
  std::string LastKey = {}, Key = {};
  Period* Last = nullptr;
  // Read beside other nodes: the periods so far are handed to Spill (and begun
  // again) whenever they hold SpillNames callers, so a node's reading holds no
  // more than that however long its log; none: they are kept whole.
  std::function<void(Periods&)> Spill = {};
  std::size_t Names = 0;  // the callers in the periods since the last spill

  bool InRange(const std::string& date) const {
    if (Asked.Since.empty() && Asked.Until.empty()) return true;
    if (date.empty()) return false;
    return (Asked.Since.empty() || date >= Asked.Since) &&
           (Asked.Until.empty() || date <= Asked.Until);
  }

  void KeyOf(int node, const std::string& date, const std::string& time, std::string& key) const {
    key.clear();
    if (Kind == By::Node) {
      std::string number = std::to_string(node);
      key.assign(8 - std::min<std::size_t>(number.size(), 8), '0');
      key += number;
      return;
    }
    if (date.empty()) return;
    key = date;
    if (Kind == By::Hour) {
      key += ' ';
      key.append(time.empty() ? std::string_view("??") : std::string_view(time).substr(0, 2));
    }
  }

  Period& PeriodOf(int node, const std::string& date, const std::string& time) {
    if (Kind == By::Day) {  // the key is the date itself: nothing to make
      if (!Last || date != LastKey) {
        Last = &Into[date];
        LastKey = date;
      }
      return *Last;
    }
    KeyOf(node, date, time, Key);
    if (!Last || Key != LastKey) {
      Last = &Into[Key];
      LastKey = Key;
    }
    return *Last;
  }

  // The minutes of a visit from its log-on to its log-off line; none when a
  // date or time cannot be read.
  static bool VisitMinutes(const LogonMoment& on, const bbs::Event& off, std::uint64_t& minutes) {
    if (on.Time.empty() || off.Time.empty()) return false;
    std::int64_t span = MinuteOfDay(off.Time) - MinuteOfDay(on.Time);
    if (!on.Date.empty() && !off.Date.empty() && on.Date != off.Date)
      span += (DayNumber(off.Date) - DayNumber(on.Date)) * 1440;
    else if (span < 0)
      span += 1440;
    if (span < 0) return false;
    minutes = static_cast<std::uint64_t>(span);
    return true;
  }

  void SpillWhenFull() {
    if (!Spill || Names < SpillNames) return;
    Spill(Into);
    Into.clear();
    Last = nullptr;
    LastKey.clear();
    Names = 0;
  }

  void Take(const bbs::Event& e) {
    if (e.Kind == bbs::EventKind::Logon) {
      SpillWhenFull();
      InVisit = true;
      Logon.Date = e.Date;
      Logon.Time = e.Time;
      Logon.Caller = e.Caller;
      Logon.Node = e.Node;
    } else if (e.Kind == bbs::EventKind::Logoff && InVisit && e.Caller == Logon.Caller) {
      InVisit = false;
      std::uint64_t minutes = 0;
      if (InRange(Logon.Date) && VisitMinutes(Logon, e, minutes))
        PeriodOf(Logon.Node, Logon.Date, Logon.Time).Minutes += minutes;
    }
    if (!InRange(e.Date)) return;
    if (e.Kind == bbs::EventKind::NewUser && Kind == By::Node) return;
    const bbs::VisitCounts& c = e.Counts;
    const bool counted = c.MessagesEntered || c.Downloads || c.Uploads || c.SysopPages;
    if (!counted && (e.Kind == bbs::EventKind::Other || e.Kind == bbs::EventKind::Logoff ||
                     e.Kind == bbs::EventKind::MessageDeleted))
      return;  // a line the periods do not count makes no period
    Period& period = PeriodOf(e.Node, e.Date, e.Time);
    switch (e.Kind) {
      case bbs::EventKind::Logon:
        ++period.Calls;
        if (!period.Callers.contains(e.Caller)) {
          period.Callers.insert(e.Caller);
          ++Names;
        }
        break;
      case bbs::EventKind::Error:
        ++period.Errors;
        break;
      case bbs::EventKind::NewUser:
        ++period.NewUsers;
        break;
      default:
        AddCounts(period.Counts, e.Counts);
        break;
    }
  }
};

// Reads one more file into the periods; a missing one adds nothing. The
// failure of one that is there but cannot be read, if any.
bbs::FileFailure ReadFile(bbs::EventSource source, int node, const std::string& file,
                          const platform::DateTime& today, Tally& tally) {
  if (!CheckFile(file).Found) return OpenRefusal(file);
  bbs::EventReader reader = bbs::MakeEventReader(source, node, file, today);
  reader.Brief = true;  // the periods count; no line, speed or file is written
  auto take = [&](const bbs::Event& e) { tally.Take(e); };
  if (bbs::FileFailure failure = bbs::ReadOnEvents(reader, take)) return failure;
  bbs::EndOpenEntry(reader, take);
  return {};
}

// Adds one node's periods to the whole: sums, and the callers of each period
// joined, so the whole is the same in whatever order the nodes come.
void AddPeriods(Periods& whole, Periods& part) {
  for (auto& [key, p] : part) {
    Period& into = whole[key];
    into.Calls += p.Calls;
    if (into.Callers.empty())
      into.Callers = std::move(p.Callers);
    else
      into.Callers.merge(p.Callers);
    into.NewUsers += p.NewUsers;
    AddCounts(into.Counts, p.Counts);
    into.Errors += p.Errors;
    into.Minutes += p.Minutes;
  }
}

// A node to read: its files, and how the reading went.
struct NodeReading {
  int Node = 1;
  std::string Log, Errors;
  bbs::FileFailure Failure;
};

// Reads the nodes' SYSTEM.LOG and ERRORS.LOG into the periods, several nodes at
// a time (each node's own tally, so its visits stay its own); a failed reading
// is kept with its node, for the report to end with the first in node order.
void ReadNodes(const Request& request, const platform::DateTime& today,
               std::vector<NodeReading>& readings, Periods& periods) {
  std::mutex joining;
  InParallel(readings.size(), [&](std::size_t i) {
    NodeReading& reading = readings[i];
    Periods part;
    Tally tally{request, part, reading.Node};
    tally.Spill = [&](Periods& full) {
      const std::lock_guard<std::mutex> lock(joining);
      AddPeriods(periods, full);
    };
    reading.Failure =
        ReadFile(bbs::EventSource::SystemLog, reading.Node, reading.Log, today, tally);
    if (!reading.Failure)
      reading.Failure =
          ReadFile(bbs::EventSource::ErrorLog, reading.Node, reading.Errors, today, tally);
    const std::lock_guard<std::mutex> lock(joining);
    AddPeriods(periods, part);
  });
}

std::string PeriodName(const Request& asked, const std::string& key) {
  if (asked.By == "node") return std::to_string(std::stoi(key));
  return key;
}

std::vector<std::string> Fields(const Period& p) {
  return {std::to_string(p.Calls),
          std::to_string(p.Callers.size()),
          std::to_string(p.NewUsers),
          std::to_string(p.Counts.MessagesEntered),
          std::to_string(p.Counts.Downloads),
          std::to_string(p.Counts.Uploads),
          std::to_string(p.Counts.PrivateUploads),
          std::to_string(p.Counts.SysopPages),
          std::to_string(p.Errors),
          std::to_string(p.Minutes)};
}

const char* const Heads[] = {"Calls", "Callers", "New",   "Msgs",   "Down",
                             "Up",    "Pvt",     "Pages", "Errors", "Minutes"};
const char* const Keys[] = {"calls",     "callers",       "new_users",       "messages_entered",
                            "downloads", "uploads",       "private_uploads", "sysop_pages",
                            "errors",    "minutes_online"};

void WriteText(Output& out, const Request& asked, const Periods& periods) {
  const char* end = LineEnd(out);
  const std::size_t width = asked.By == "hour" ? 13 : asked.By == "node" ? 4 : 10;
  std::string head = Padded(asked.By == "node" ? "Node" : "Period", width);
  for (const char* h : Heads) head += RightAligned(h, 8);
  PutRecord(out, head + end);
  for (const auto& [key, period] : periods) {
    std::string row = Padded(key.empty() ? "unknown" : PeriodName(asked, key), width);
    for (const std::string& field : Fields(period)) row += RightAligned(field, 8);
    PutRecord(out, row + end);
  }
}

// The numbers as wide as they need, narrowed (in thousands) only when the row
// would not fit the box.
void WriteBulletin(Output& out, const Request& asked, const Periods& periods) {
  using namespace bulletin_colours;
  Bulletin bulletin;
  bulletin.Title = "Activity by " + asked.By;
  bulletin.Empty = "No activity.";
  const std::size_t width = asked.By == "hour" ? 13 : asked.By == "node" ? 4 : 10;
  bulletin.Columns.push_back({asked.By == "node" ? "Node" : "Period", width, asked.By == "node"});
  for (const char* h : Heads) bulletin.Columns.push_back({h, 0, true, 1});
  std::vector<std::vector<std::uint64_t>> values;
  for (const auto& entry : periods) {
    std::vector<std::uint64_t> numbers;
    for (const std::string& field : Fields(entry.second)) numbers.push_back(std::stoull(field));
    values.push_back(std::move(numbers));
  }
  FitNumberColumns(bulletin.Columns, 1, values, BulletinInnerWidth - 2);
  std::size_t at = 0;
  for (const auto& entry : periods) {
    const std::string& key = entry.first;
    std::vector<BulletinCell> row = {
        {key.empty() ? "unknown" : PeriodName(asked, key), asked.By == "node" ? Value : Date}};
    for (std::size_t i = 0; i < values[at].size(); ++i)
      row.push_back({FittedNumber(values[at][i], bulletin.Columns[i + 1].Width), Value});
    bulletin.Rows.push_back(std::move(row));
    ++at;
  }
  PutBulletin(out, bulletin);
}

void WriteCsv(Output& out, const Request& asked, const Periods& periods) {
  std::vector<std::string> head = {asked.By == "node" ? "node" : "period"};
  head.insert(head.end(), std::begin(Keys), std::end(Keys));
  PutRecord(out, CsvRowOf(head));
  for (const auto& [key, period] : periods) {
    std::vector<std::string> row = {key.empty() ? "" : PeriodName(asked, key)};
    for (const std::string& field : Fields(period)) row.push_back(field);
    PutRecord(out, CsvRowOf(row));
  }
}

void WriteJson(Output& out, const Request& asked, const Periods& periods) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [key, period] : periods) {
    nlohmann::json row = nlohmann::json::object();
    if (asked.By == "node")
      row["node"] = std::stoi(key);
    else
      row["period"] = JsonOrNull(key);
    const std::vector<std::string> fields = Fields(period);
    for (std::size_t i = 0; i < fields.size(); ++i) row[Keys[i]] = std::stoull(fields[i]);
    list.push_back(row);
  }
  PutRecord(out, Dump(list) + "\n");
}

}  // namespace

int StatsReport(Output& out, const Request& request) {
  if (!ValidDay(request.Since) || !ValidDay(request.Until))
    return Usage(out, "--since and --until take a day as YYYY-MM-DD");
  if (!request.Since.empty() && !request.Until.empty() && request.Until < request.Since)
    return Usage(out, "--until " + request.Until + " is before --since " + request.Since);
  std::vector<int> nodes;
  int status = NodesAsked(out, request.Node, request.AllNodes, nodes);
  if (status != Printed) return status;
  std::vector<NodeReading> readings;
  bool anyLog = false;
  for (int node : nodes) {
    status = OpenNode(out, node, request.AllNodes);
    if (request.AllNodes && status == NothingToReport) continue;
    if (status != Printed) return status;
    NodeReading reading;
    reading.Node = node;
    reading.Log = bbs::NodeFile("SYSTEM.LOG");
    reading.Errors = bbs::NodeFile(ErrorLogFile);
    const bool found = CheckFile(reading.Log).Found;
    if (!found && !request.AllNodes) return NotFound(out, "SYSTEM.LOG", reading.Log);
    anyLog = anyLog || found;
    readings.push_back(std::move(reading));
  }
  Periods periods;
  ReadNodes(request, out.Today, readings, periods);
  for (const NodeReading& reading : readings)
    if (reading.Failure) return Fail(out, reading.Failure);
  if (!anyLog) return Nothing(out, "no SYSTEM.LOG on any node");
  Tally system{request, periods, 0};
  if (const bbs::FileFailure failure =
          ReadFile(bbs::EventSource::NewUsers, 0, bbs::SystemFile(NewUsersFile), out.Today, system))
    return Fail(out, failure);
  // No activity in the days asked is a report too: the empty table or array.
  switch (out.Kind) {
    case Format::Text:
      if (out.Ansi)
        WriteBulletin(out, request, periods);
      else
        WriteText(out, request, periods);
      break;
    case Format::Csv:
      WriteCsv(out, request, periods);
      break;
    case Format::Json:
      WriteJson(out, request, periods);
      break;
  }
  return Finish(out);
}

}  // namespace reports
