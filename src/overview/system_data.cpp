// The whole system read from its files: TOV.CFG, each node's SLCALLER.BBS,
// SYSTEM.LOG and ERRORS.LOG, and the system's NEWUSER.ASW.
#include "overview/system_data.hpp"

#include <algorithm>
#include <deque>
#include <set>

#include "bbs/callers.hpp"
#include "bbs/dates.hpp"
#include "bbs/nodes.hpp"
#include "bbs/state.hpp"
#include "bbs/system_log.hpp"
#include "bbs/user_facts.hpp"
#include "platform/files.hpp"
#include "platform/watch.hpp"
#include "screen/dos_files.hpp"

namespace overview {
namespace {

constexpr std::int64_t FirstWindow = 64 * 1024;
// The most of a log's end read: far more than a node writes in a day, and a
// log without a readable date in it (damaged) is never read whole.
constexpr std::int64_t LastWindow = 4 * 1024 * 1024;
constexpr std::size_t NodeLineMaxLength = platform::PathMaxLength + 1;

std::string TodayIso(const platform::DateTime& today) {
  return std::to_string(today.Year) + "-" + bbs::TwoDigits(today.Month) + "-" +
         bbs::TwoDigits(today.Day);
}

// What a look at one data file found before it is read.
enum class FileLook { Missing, Regular, NotAFile };

FileLook Look(const std::string& name, std::int64_t& size) {
  const platform::FileStamp stamp = platform::StampOf(name);
  size = stamp.Size;
  if (stamp.Regular) return FileLook::Regular;
  // Something may be there that is no regular file (a FIFO, a directory): the
  // open refuses it without waiting on it.
  platform::File file;
  const int code = platform::TryOpen(name, platform::OpenMode::ReadOnly, file);
  if (code == 0) {
    platform::CloseQuietly(file);
    return FileLook::Regular;  // made regular between the two looks
  }
  return code == 2 || code == 3 ? FileLook::Missing : FileLook::NotAFile;
}

// The events of a log's end: the last `window` bytes, grown until they reach
// back before today (or to the file's start).
struct LogEnd {
  std::vector<bbs::Event> Events;
  bbs::FileFailure Failure;
};

LogEnd ReadLogEnd(bbs::EventSource source, int node, const std::string& file, std::int64_t size,
                  const platform::DateTime& today) {
  const std::string todayIso = TodayIso(today);
  LogEnd end;
  for (std::int64_t window = FirstWindow;; window *= 4) {
    const std::int64_t start = std::max<std::int64_t>(0, size - window);
    bbs::EventReader reader = bbs::MakeEventReader(source, node, file, today);
    if (start > 0) bbs::StartEventsAt(reader, start);
    end = LogEnd{};
    const auto take = [&](const bbs::Event& e) { end.Events.push_back(e); };
    end.Failure = bbs::ReadOnEvents(reader, take);
    if (!end.Failure) bbs::EndOpenEntry(reader, take);
    if (end.Failure || start == 0 || window >= LastWindow) return end;
    const bool older = std::any_of(end.Events.begin(), end.Events.end(), [&](const bbs::Event& e) {
      return !e.Date.empty() && e.Date < todayIso;
    });
    if (older) return end;
  }
}

std::string Reason(const std::string& file, const bbs::FileFailure& failure) {
  return file + " " + (failure.Reason.empty() ? "cannot be read" : failure.Reason);
}

// "HH:MM" of a time text, or the text as written.
std::string ShortTime(const std::string& time) {
  return time.size() >= 5 ? time.substr(0, 5) : time;
}

// The moment an event sorts by, as the number YYYYMMDDHHMM; an event whose
// own line gives none takes the one before it in its file.
std::int64_t SortMoment(const bbs::Event& e, std::int64_t& last) {
  if (e.Date.size() != 10) return last;
  std::int64_t moment = 0;
  for (const char c : e.Date)
    if (c >= '0' && c <= '9') moment = moment * 10 + (c - '0');
  const int hour = e.Time.empty() ? 0 : bbs::TimeField(e.Time, 0);
  const int minute = e.Time.size() >= 5 ? bbs::TimeField(e.Time, 3) : 0;
  last = moment * 10000 + hour * 100 + minute;
  return last;
}

// DD-Mon-YY of a YYYY-MM-DD date, as SYSTEM.LOG writes its days; else the
// text as written.
std::string LogDay(const bbs::Event& e) {
  if (e.Date.size() != 10) return e.DateText;
  const int month = std::stoi(e.Date.substr(5, 2));
  if (month < 1 || month > 12) return e.DateText;
  return e.Date.substr(8, 2) + "-" + bbs::MonthNames[static_cast<std::size_t>(month)] + "-" +
         e.Date.substr(2, 2);
}

std::string TimelineText(const bbs::Event& e) {
  std::string node = e.Node == 0 ? "  -" : std::to_string(e.Node);
  if (node.size() < 3) node.insert(0, 3 - node.size(), ' ');
  std::string text;
  switch (e.Kind) {
    case bbs::EventKind::Error:
      text = LogDay(e) + " " + ShortTime(e.TimeText) + "  Error: " + e.Message;
      break;
    case bbs::EventKind::NewUser:
      text = LogDay(e) + " " + ShortTime(e.TimeText) + "  New user: " + e.Caller;
      break;
    default:
      text = e.Line;
  }
  return node + " " + text;
}

// Where an entry goes in the merged timeline: sorted by this small key, the
// entries themselves are moved only once.
struct Sorted {
  std::int64_t Moment;
  int Node;
  std::size_t Order;
};

struct Timeline {
  std::vector<Sorted> Keys;
  std::vector<TimelineEntry> Entries;
};

void KeepForTimeline(Timeline& all, const std::vector<bbs::Event>& events,
                     const std::string& todayIso, std::size_t limit) {
  std::size_t first = events.size() > limit ? events.size() - limit : 0;
  // Today's events are kept whole, however many.
  while (first > 0 && events[first - 1].Date >= todayIso) --first;
  std::int64_t last = 0;
  const bbs::Event* logon = nullptr;
  std::size_t visitStart = all.Entries.size();  // the first entry of the visit
  for (std::size_t i = 0; i < events.size(); ++i) {
    const bbs::Event& e = events[i];
    const std::int64_t moment = SortMoment(e, last);
    if (e.Kind == bbs::EventKind::Logon) {
      logon = &e;
      visitStart = all.Entries.size();
    }
    // The lines of no moment of their own (the rows of stars that open a
    // visit, blank lines) tell nothing on a timeline.
    if (i < first || (e.Kind == bbs::EventKind::Other && e.Date.empty())) continue;
    TimelineEntry entry{e, TimelineText(e), {}, {}, {}};
    if (logon && !e.Caller.empty() && e.Caller == logon->Caller &&
        e.Kind != bbs::EventKind::Error) {
      entry.VisitDate = logon->Date;
      entry.VisitLogOn = logon->TimeText;
    }
    all.Keys.push_back({moment, e.Node, all.Entries.size()});
    all.Entries.push_back(std::move(entry));
    // The visit's log-off tells every line of the visit when the call ended.
    if (logon && e.Kind == bbs::EventKind::Logoff && e.Caller == logon->Caller) {
      for (std::size_t k = visitStart; k < all.Entries.size(); ++k)
        if (!all.Entries[k].VisitDate.empty()) all.Entries[k].VisitLogOff = ShortTime(e.TimeText);
      logon = nullptr;
    }
  }
}

void CountToday(DayFigures& day, std::set<std::string>& callers, const bbs::Event& e) {
  switch (e.Kind) {
    case bbs::EventKind::Logon: {
      ++day.Calls;
      callers.insert(e.Caller);
      const int hour = bbs::TimeField(e.Time, 0);
      if (hour >= 0 && hour < 24) ++day.CallsByHour[static_cast<std::size_t>(hour)];
      break;
    }
    case bbs::EventKind::MessageEntered:
      ++day.Messages;
      break;
    case bbs::EventKind::Download:
      ++day.Downloads;
      break;
    case bbs::EventKind::Upload:
    case bbs::EventKind::PrivateUpload:
      ++day.Uploads;
      break;
    case bbs::EventKind::SysopPaged:
      ++day.Pages;
      break;
    case bbs::EventKind::Error:
      ++day.Errors;
      break;
    case bbs::EventKind::NewUser:
      ++day.NewUsers;
      break;
    default:
      break;
  }
}

// Whether the caller list's newest record is the call of the visit line: the
// caller has finished it, whatever the log still says.
bool RecordOfVisit(const bbs::CallerRecord& record, const bbs::Event& logon) {
  const bbs::VisitKeys keys =
      bbs::KeysOfVisit(record.Date, record.LogOn, record.LogOff, record.Name);
  return record.Name == logon.Caller && logon.DateText == keys.Date &&
         (logon.TimeText == keys.LogOn || logon.TimeText == keys.MinuteEarlier);
}

// "DD.MM HH:MM" of a caller record's log-off.
std::string LeftAt(const bbs::CallerRecord& record) {
  const std::string& d = record.Date;
  if (d.size() < 5) return record.LogOff;
  return d.substr(3, 2) + "." + d.substr(0, 2) + " " + record.LogOff;
}

void DecideState(NodeRow& row, const std::vector<bbs::Event>& events,
                 const std::vector<bbs::CallerRecord>& records) {
  const bbs::Event* logon = nullptr;
  bool loggedOff = false;
  for (const bbs::Event& e : events) {
    if (e.Kind == bbs::EventKind::Logon) {
      logon = &e;
      loggedOff = false;
    } else if (e.Kind == bbs::EventKind::Logoff && logon && e.Caller == logon->Caller) {
      loggedOff = true;
    }
  }
  const bbs::CallerRecord* newest = records.empty() ? nullptr : &records.back();
  if (logon && !loggedOff && !(newest && RecordOfVisit(*newest, *logon))) {
    row.State = NodeState::On;
    row.Name = logon->Caller;
    row.Speed = logon->Speed;
    row.When = ShortTime(logon->TimeText);
    return;
  }
  if (!newest) return;
  row.State = NodeState::Idle;
  row.Name = newest->Name;
  row.Speed = bbs::SpeedText(newest->Speed);
  row.When = LeftAt(*newest);
}

// Reads one node's files into its row; the events of its logs' ends are
// returned (none for a node whose row tells a problem).
std::vector<bbs::Event> ReadNode(NodeRow& row, const platform::DateTime& today,
                                 const std::string& todayIso) {
  NodeRow fresh;
  fresh.Number = row.Number;
  fresh.Directory = row.Directory;
  row = std::move(fresh);
  if (screen::DirExists(row.Directory) != 0) {
    row.State = NodeState::Problem;
    row.Problem = "Directory not found";
    return {};
  }
  std::vector<bbs::CallerRecord> records;
  std::int64_t size = 0;
  const std::string callerFile = row.Directory + "SLCALLER.BBS";
  switch (Look(callerFile, size)) {
    case FileLook::NotAFile:
      row.State = NodeState::Problem;
      row.Problem = "SLCALLER.BBS is not a file";
      return {};
    case FileLook::Regular: {
      bbs::LastCallers last = bbs::ReadLastCallers(callerFile);
      if (last.Failure) {
        row.State = NodeState::Problem;
        row.Problem = Reason("SLCALLER.BBS", last.Failure);
        return {};
      }
      if (!last.Tail.empty() && last.Records.empty()) {
        row.State = NodeState::Problem;
        row.Problem = "SLCALLER.BBS damaged: no whole record";
        return {};
      }
      records = std::move(last.Records);
      break;
    }
    case FileLook::Missing:
      break;
  }
  const std::string logFile = row.Directory + "SYSTEM.LOG";
  std::vector<bbs::Event> events;
  switch (Look(logFile, size)) {
    case FileLook::NotAFile:
      row.State = NodeState::Problem;
      row.Problem = "SYSTEM.LOG is not a file";
      return {};
    case FileLook::Regular: {
      LogEnd end = ReadLogEnd(bbs::EventSource::SystemLog, row.Number, logFile, size, today);
      if (end.Failure) {
        row.State = NodeState::Problem;
        row.Problem = Reason("SYSTEM.LOG", end.Failure);
        return {};
      }
      events = std::move(end.Events);
      break;
    }
    case FileLook::Missing:
      break;
  }
  const std::string errorFile = row.Directory + "ERRORS.LOG";
  if (Look(errorFile, size) == FileLook::Regular) {
    LogEnd end = ReadLogEnd(bbs::EventSource::ErrorLog, row.Number, errorFile, size, today);
    for (const bbs::Event& e : end.Events)
      if (e.Kind == bbs::EventKind::Error && !e.Date.empty() && e.Date + " " + e.Time > StartMoment)
        row.NewErrors = true;
    events.insert(events.end(), end.Events.begin(), end.Events.end());
  }
  DecideState(row, events, records);
  for (const bbs::Event& e : events)
    if (e.Date == todayIso && e.Kind == bbs::EventKind::Logon) ++row.CallsToday;
  return events;
}

std::vector<bbs::Event> ReadNewUsers(const platform::DateTime& today) {
  const std::string answers = bbs::SystemFile("NEWUSER.ASW");
  std::int64_t size = 0;
  if (Look(answers, size) != FileLook::Regular) return {};
  return ReadLogEnd(bbs::EventSource::NewUsers, 0, answers, size, today).Events;
}

// Today's figures and the merged timeline, from the events read.
void Summarise(SystemSnapshot& snapshot) {
  snapshot.Today = DayFigures{};
  std::set<std::string> callers;
  Timeline timeline;
  const auto take = [&](const std::vector<bbs::Event>& events) {
    for (const bbs::Event& e : events)
      if (e.Date == snapshot.Day) CountToday(snapshot.Today, callers, e);
    KeepForTimeline(timeline, events, snapshot.Day, snapshot.TimelineLimit);
  };
  for (const std::vector<bbs::Event>& events : snapshot.NodeEvents) take(events);
  take(snapshot.NewUserEvents);
  snapshot.Today.Callers = static_cast<int>(callers.size());
  std::sort(timeline.Keys.begin(), timeline.Keys.end(), [](const Sorted& x, const Sorted& y) {
    if (x.Moment != y.Moment) return x.Moment < y.Moment;
    if (x.Node != y.Node) return x.Node < y.Node;
    return x.Order < y.Order;
  });
  snapshot.Timeline.clear();
  snapshot.Timeline.reserve(timeline.Keys.size());
  for (const Sorted& key : timeline.Keys)
    snapshot.Timeline.push_back(std::move(timeline.Entries[key.Order]));
}

}  // namespace

std::string MomentText(const platform::DateTime& at) {
  return std::to_string(at.Year) + "-" + bbs::TwoDigits(at.Month) + "-" + bbs::TwoDigits(at.Day) +
         " " + bbs::TwoDigits(at.Hour) + ":" + bbs::TwoDigits(at.Minute) + ":" +
         bbs::TwoDigits(at.Second);
}

std::vector<NodeRow> NodeDirectories() {
  std::vector<NodeRow> nodes;
  if (!bbs::MultiNode) {
    NodeRow row;
    row.Directory = bbs::SystemDirectory;
    nodes.push_back(row);
    return nodes;
  }
  const bbs::NodeLines lines = bbs::ReadNodeLines(bbs::SystemFile("TOV.CFG"), NodeLineMaxLength);
  int number = 0;
  for (const std::string& line : lines.Directories) {
    NodeRow row;
    row.Number = ++number;
    row.Directory = platform::WithSeparator(platform::NativePath(line));
    nodes.push_back(row);
  }
  if (lines.Failure) {
    // The nodes read are shown; the row after them says why there are no more.
    NodeRow row;
    row.Number = number + 1;
    row.State = NodeState::Problem;
    row.Problem = "TOV.CFG " + lines.Failure.Reason;
    nodes.push_back(row);
  }
  return nodes;
}

SystemSnapshot ReadSystem(const platform::DateTime& today, std::size_t timelineLimit) {
  SystemSnapshot snapshot;
  snapshot.Nodes = NodeDirectories();
  snapshot.Day = TodayIso(today);
  snapshot.TimelineLimit = timelineLimit;
  snapshot.NodeEvents.resize(snapshot.Nodes.size());
  for (std::size_t i = 0; i < snapshot.Nodes.size(); ++i)
    if (snapshot.Nodes[i].State != NodeState::Problem)
      snapshot.NodeEvents[i] = ReadNode(snapshot.Nodes[i], today, snapshot.Day);
  snapshot.NewUserEvents = ReadNewUsers(today);
  Summarise(snapshot);
  return snapshot;
}

void ReadNodesAgain(SystemSnapshot& snapshot, const platform::DateTime& today,
                    const std::vector<std::size_t>& nodes, bool newUsers) {
  if (TodayIso(today) != snapshot.Day) {
    snapshot = ReadSystem(today, snapshot.TimelineLimit);
    return;
  }
  for (const std::size_t i : nodes)
    if (i < snapshot.Nodes.size() && !snapshot.Nodes[i].Directory.empty())
      snapshot.NodeEvents[i] = ReadNode(snapshot.Nodes[i], today, snapshot.Day);
  if (newUsers) snapshot.NewUserEvents = ReadNewUsers(today);
  Summarise(snapshot);
}

}  // namespace overview
