// tov history: every visit of one caller in the SYSTEM.LOG of a node or of
// every node, oldest first, with the viewer's six counts of each visit.
#include <algorithm>
#include <array>

#include "bbs/state.hpp"
#include "reports/activity.hpp"
#include "reports/bulletin.hpp"
#include "reports/place.hpp"
#include "reports/reports.hpp"

namespace reports {
namespace {

// The texts of a visit kept, each behind a byte of its length (none is longer
// than a line), in one string: a caller of tens of thousands of visits costs a
// small allocation a visit, not two whole events.
enum Field {
  LogonDateText,
  LogonTimeText,
  LogonDate,
  LogonTime,
  Speed,
  LogoffTimeText,
  LogoffTime,
  LogoffDate,
  Order,
  FieldCount
};

// Texts is empty until SetFields first packs it. From then on it holds all FieldCount fields in
// the order of the enum, a missing one as a single length byte of 0.
struct Visit {
  int Node = 1;
  bool LoggedOff = false;  // a log-off line came
  bbs::VisitCounts Counts;
  std::string Texts;
};

// The visit's texts, as views into its string.
std::array<std::string_view, FieldCount> TextsOf(const Visit& v) {
  // An empty Texts leaves every view empty, which is how SetFields starts on a new visit. The
  // views point into v.Texts and hold only until it is changed or the visit is moved.
  std::array<std::string_view, FieldCount> texts{};
  for (std::size_t f = 0, at = 0; f < FieldCount && at < v.Texts.size(); ++f) {
    // Without the cast a length above 127 would be negative where char is signed, and become a
    // huge size.
    const std::size_t length = static_cast<unsigned char>(v.Texts[at]);
    texts[f] = std::string_view(v.Texts).substr(at + 1, length);
    at += 1 + length;
  }
  return texts;
}

// Replaces the named fields and keeps the others by unpacking and repacking the whole string, so
// the log-off can be added long after the log-on was stored.
void SetFields(Visit& v, std::initializer_list<std::pair<Field, std::string_view>> fields) {
  std::array<std::string_view, FieldCount> texts = TextsOf(v);
  // A length byte holds 255 at most: a text of 256 bytes would be stored with length 0 and its
  // bytes read as the fields after it.
  for (const auto& [field, text] : fields) texts[field] = text.substr(0, 255);
  std::string packed;  // made whole before the views into the old one go
  for (std::string_view text : texts) {
    packed += static_cast<char>(static_cast<unsigned char>(text.size()));
    packed += text;
  }
  v.Texts = std::move(packed);
}

// Steps over the fields before the one asked for: with first texts of 8 and 5 bytes, LogonDate has
// its length at 9 + 6 = 15 and its text from 16. SetFields must have run on the visit first.
std::string_view Text(const Visit& v, Field field) {
  std::size_t at = 0;
  for (int f = 0; f < field; ++f) at += 1 + static_cast<unsigned char>(v.Texts[at]);
  return std::string_view(v.Texts).substr(at + 1, static_cast<unsigned char>(v.Texts[at]));
}

std::string String(const Visit& v, Field field) {
  return std::string(Text(v, field));
}

// Gathers the caller's visits of one node's events as they come.
struct VisitGatherer {
  const std::string& Name;
  int Node;
  std::vector<Visit>& Visits;
  // While this is true between events, the last of Visits is this node's open visit. The vector is
  // shared by the nodes, but each node gets a new gatherer that starts with false.
  bool InVisit = false;
  std::string LastOrder = {};  // an undated visit stays behind the visit before it

  // Events must come in file order. A log-on of Name opens a visit and his later events add to it;
  // an event of another caller closes it, and Name's lines are then passed over until his next
  // log-on.
  void Take(const bbs::Event& e) {
    if (e.Kind == bbs::EventKind::Logon) {
      InVisit = e.Caller == Name;
      if (!InVisit) return;
      Visit visit;
      visit.Node = Node;
      // The key sorts as plain text. An undated visit after one of "1995-03-02 21:40" gets that
      // same key; with no dated visit before it on the node, the key is empty and sorts first.
      if (!e.Date.empty() && !e.Time.empty()) LastOrder = e.Date + " " + e.Time;
      SetFields(visit, {{LogonDateText, e.DateText},
                        {LogonTimeText, e.TimeText},
                        {LogonDate, e.Date},
                        {LogonTime, e.Time},
                        {Speed, e.Speed},
                        {Order, LastOrder}});
      Visits.push_back(std::move(visit));
      return;
    }
    if (!InVisit || e.Caller != Name) {
      InVisit = false;
      return;
    }
    Visit& visit = Visits.back();
    AddCounts(visit.Counts, e.Counts);
    // The first log-off line gives the time and later ones do not replace it. The visit stays
    // open, so the counts of this caller's further events are still added.
    if (e.Kind == bbs::EventKind::Logoff && !visit.LoggedOff) {
      visit.LoggedOff = true;
      SetFields(visit, {{LogoffTimeText, e.TimeText}, {LogoffTime, e.Time}, {LogoffDate, e.Date}});
    }
  }
};

// In the order of CountsFields, whose values are put under these heads by position alone.
const char* const CountHeads[] = {"Msgs", "Del", "Down", "Up", "Pvt", "Pages"};
constexpr std::size_t CountWidth = 6;

std::string TextHead(const Output& out) {
  std::string head = "Node  Date       LogOn  LogOff";
  for (const char* h : CountHeads) head += RightAligned(h, CountWidth);
  return head + LineEnd(out);
}

// RightAligned pads but does not cut, so a count of seven digits is shown whole and pushes the
// cells after it to the right.
std::string CountCells(const bbs::VisitCounts& counts) {
  std::string cells;
  for (const std::string& field : CountsFields(counts)) cells += RightAligned(field, CountWidth);
  return cells;
}

std::string TextRow(const Output& out, const Visit& v) {
  return RightAligned(std::to_string(v.Node), 4) + "  " +
         Padded(Shown(out, Text(v, LogonDateText)), 9) + "  " +
         Padded(Shown(out, Text(v, LogonTimeText)), 5) + "  " +
         Padded(Shown(out, Text(v, LogoffTimeText)), 6) + CountCells(v.Counts) + LineEnd(out);
}

std::string CallText(const Output& out, const Visit& v) {
  return Shown(out, Text(v, LogonDateText)) + " " + Shown(out, Text(v, LogonTimeText)) +
         " on node " + std::to_string(v.Node);
}

// Needs at least one visit, already sorted: the first and last calls are simply the ends of the
// vector.
void WriteText(Output& out, const std::vector<Visit>& visits, const bbs::VisitCounts& total) {
  PutRecord(out, TextHead(out));
  for (const Visit& v : visits) PutRecord(out, TextRow(out, v));
  const std::string count = std::to_string(visits.size());
  // 30 is the width of the cells before the counts, with their gaps: 4 + 2 + 9 + 2 + 5 + 2 + 6.
  PutRecord(out, Padded("Total", 30) + CountCells(total) + LineEnd(out));
  PutRecord(out, count + (visits.size() == 1 ? " visit" : " visits") + LineEnd(out));
  PutRecord(out, "First call: " + CallText(out, visits.front()) + LineEnd(out));
  PutRecord(out, "Last call: " + CallText(out, visits.back()) + LineEnd(out));
}

// The visits and their total in the box; the counts as wide as they need.
void WriteBulletin(Output& out, const std::string& name, const std::vector<Visit>& visits,
                   const bbs::VisitCounts& total) {
  using namespace bulletin_colours;
  Bulletin bulletin;
  bulletin.Title = "Calls of " + name;
  bulletin.Columns = {{"Node", 4, true}, {"Date", 9}, {"LogOn", 5}, {"LogOff", 6}};
  for (const char* h : CountHeads) bulletin.Columns.push_back({h, 0, true, 2});
  std::vector<std::vector<std::uint64_t>> values;
  auto numbers = [](const bbs::VisitCounts& counts) {
    std::vector<std::uint64_t> row;
    for (const std::string& field : CountsFields(counts)) row.push_back(std::stoull(field));
    return row;
  };
  for (const Visit& v : visits) values.push_back(numbers(v.Counts));
  // The total goes in as the last row, so the widths are fitted to it as well; the rows before it
  // match visits index by index.
  values.push_back(numbers(total));
  // Must come before any row is made, since the cells are formatted to the widths found here. The
  // 4 is the index of the first count column, after Node, Date, LogOn and LogOff.
  FitNumberColumns(bulletin.Columns, 4, values, BulletinInnerWidth - 2);
  auto cells = [&](std::vector<BulletinCell> row, const std::vector<std::uint64_t>& counts) {
    for (std::size_t i = 0; i < counts.size(); ++i)
      row.push_back({FittedNumber(counts[i], bulletin.Columns[i + 4].Width), Value});
    bulletin.Rows.push_back(std::move(row));
  };
  for (std::size_t i = 0; i < visits.size(); ++i) {
    const Visit& v = visits[i];
    cells(std::vector<BulletinCell>{{std::to_string(v.Node), Value},
                                    {std::string(Text(v, LogonDateText)), Date},
                                    {std::string(Text(v, LogonTimeText)), Time},
                                    {std::string(Text(v, LogoffTimeText)), Time}},
          values[i]);
  }
  cells(std::vector<BulletinCell>{{"", Plain}, {"Total", Name}, {"", Plain}, {"", Plain}},
        values.back());
  PutBulletin(out, bulletin);
}

// Each row after the head is one visit; the total is left to the other formats.
void WriteCsv(Output& out, const std::vector<Visit>& visits) {
  PutRecord(out,
            CsvRow({"node", "date", "date_text", "log_on", "log_off", "messages_entered",
                    "messages_deleted", "downloads", "uploads", "private_uploads", "sysop_pages"}));
  for (const Visit& v : visits) {
    const std::vector<std::string> c = CountsFields(v.Counts);
    PutRecord(out, CsvRow({std::to_string(v.Node), String(v, LogonDate),
                           Utf8(Text(v, LogonDateText)), Utf8(Text(v, LogonTimeText)),
                           Utf8(Text(v, LogoffTimeText)), c[0], c[1], c[2], c[3], c[4], c[5]}));
  }
}

// Shared by the visit list and the first and last calls. An empty date or time becomes null, while
// the log's own text is given beside it as it was.
nlohmann::json CallJson(const Visit& v) {
  return {{"node", v.Node},
          {"date", JsonOrNull(String(v, LogonDate))},
          {"date_text", JsonText(Text(v, LogonDateText))},
          {"log_on", JsonOrNull(String(v, LogonTime))},
          {"log_on_text", JsonText(Text(v, LogonTimeText))}};
}

nlohmann::json VisitJson(const Visit& v) {
  nlohmann::json visit = CallJson(v);
  visit["log_off"] = JsonOrNull(String(v, LogoffTime));
  // The log-off has a date of its own because a visit may pass midnight: on at 23:50, off at 00:10
  // the next day.
  visit["log_off_date"] = JsonOrNull(String(v, LogoffDate));
  visit["log_off_text"] = JsonText(Text(v, LogoffTimeText));
  visit["speed_text"] = JsonText(Text(v, Speed));
  visit["counts"] = CountsJson(v.Counts);
  return visit;
}

void WriteJson(Output& out, const std::string& name, const std::vector<Visit>& visits,
               const bbs::VisitCounts& total) {
  nlohmann::json list = nlohmann::json::array();
  for (const Visit& v : visits) list.push_back(VisitJson(v));
  PutRecord(out, Dump({{"name", JsonText(name)},
                       {"visits", list},
                       {"total", {{"visits", visits.size()}, {"counts", CountsJson(total)}}},
                       {"first_call", CallJson(visits.front())},
                       {"last_call", CallJson(visits.back())}}) +
                     "\n");
}

}  // namespace

// Reads every node asked for before it writes a record, so a failed read ends in an error line and
// not after half a table.
int HistoryReport(Output& out, const Request& request) {
  if (request.Name.empty()) return Usage(out, "NAME: the caller's name is empty");
  std::vector<int> nodes;
  int status = NodesAsked(out, request.Node, request.AllNodes, nodes);
  if (status != Printed) return status;
  std::vector<Visit> visits;
  for (int node : nodes) {
    status = OpenNode(out, node, request.AllNodes);
    if (status == Printed) {
      VisitGatherer gatherer{request.Name, node, visits};
      status = ReadNodeLog(
          out, node, request.AllNodes, [&](const bbs::Event& e) { gatherer.Take(e); },
          request.Name);
    }
    // With all nodes asked for, one that has nothing to read is passed over; for a single node the
    // same status ends the report.
    if (request.AllNodes && status == NothingToReport) continue;
    if (status != Printed) return status;
  }
  // The writers below take the front and back of visits, so an empty list must end here.
  if (visits.empty())
    return Nothing(
        out, "no visit of " + request.Typed + " in SYSTEM.LOG" +
                 (request.AllNodes ? " of any node" : " of node " + std::to_string(request.Node)));
  // Each node's visits are in file order; the nodes merged by log-on.
  std::stable_sort(visits.begin(), visits.end(),
                   [](const Visit& a, const Visit& b) { return Text(a, Order) < Text(b, Order); });
  bbs::VisitCounts total;
  for (const Visit& v : visits) AddCounts(total, v.Counts);
  // Ansi matters for the text format alone; CSV and JSON come out the same with or without it.
  switch (out.Kind) {
    case Format::Text:
      if (out.Ansi)
        WriteBulletin(out, request.Name, visits, total);
      else
        WriteText(out, visits, total);
      break;
    case Format::Csv:
      WriteCsv(out, visits);
      break;
    case Format::Json:
      WriteJson(out, request.Name, visits, total);
      break;
  }
  return Finish(out);
}

}  // namespace reports
