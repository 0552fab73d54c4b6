// tov nodes: every node of TOV.CFG, whether someone is on now and who, else
// who called last, and the calls of today. Each SYSTEM.LOG is read from its
// end, a window at a time, never whole.
#include <algorithm>

#include "bbs/dates.hpp"
#include "bbs/state.hpp"
#include "bbs/system_log.hpp"
#include "bbs/user_facts.hpp"
#include "reports/activity.hpp"
#include "reports/bulletin.hpp"
#include "reports/caller_rows.hpp"
#include "reports/place.hpp"
#include "reports/reports.hpp"

namespace reports {
namespace {

constexpr const char* LogFile = "SYSTEM.LOG";
constexpr std::int64_t FirstWindow = 64 * 1024;

enum class NodeState { On, Off, Unknown };

const char* StateName(NodeState state) {
  return state == NodeState::On ? "on" : state == NodeState::Off ? "off" : "unknown";
}

// What the end of a node's SYSTEM.LOG tells.
struct LogEnd {
  bool Read = false;  // the log was there and read
  bool HasVisit = false;
  bbs::Event Logon;  // the newest visit line
  bool LoggedOff = false;
  bbs::Event Logoff;  // its caller's log-off line, when one came
  std::uint64_t CallsToday = 0;
};

// A node's line of the report.
struct NodeLine {
  int Node = 1;
  NodeState State = NodeState::Unknown;
  std::string Name, DateText, Date, TimeText, Time, Speed;  // on: the log-on; else the log-off
  bool LogRead = false;
  std::uint64_t CallsToday = 0;
};

std::string TodayIso(const platform::DateTime& today) {
  return bbs::IsoDate(bbs::TwoDigits(today.Month) + "-" + bbs::TwoDigits(today.Day) + "-" +
                          bbs::TwoDigits(today.Year % 100),
                      today);
}

// Reads the log's last `window` bytes; true when they told enough: the newest
// visit is in them and so is the first call of today (an older call before it,
// or the file's start).
bool ReadWindow(const std::string& file, std::int64_t size, std::int64_t window, int node,
                const platform::DateTime& today, LogEnd& end, bbs::FileFailure& failure) {
  const std::int64_t start = std::max<std::int64_t>(0, size - window);
  bbs::EventReader reader = bbs::MakeEventReader(bbs::EventSource::SystemLog, node, file, today);
  bbs::StartEventsAt(reader, start);
  reader.CheckedBefore = start;  // the text runs to `size` at least: no byte 26 before it
  const std::string todayIso = TodayIso(today);
  end = LogEnd{};
  bool olderCall = false;
  failure = bbs::ReadOnEvents(reader, [&](const bbs::Event& e) {
    if (e.Kind == bbs::EventKind::Logon) {
      if (!end.HasVisit && !e.Date.empty() && e.Date < todayIso) olderCall = true;
      end.HasVisit = true;
      end.Logon = e;
      end.LoggedOff = false;
      if (e.Date == todayIso) ++end.CallsToday;
    } else if (e.Kind == bbs::EventKind::Logoff && end.HasVisit && e.Caller == end.Logon.Caller) {
      end.LoggedOff = true;
      end.Logoff = e;
    }
  });
  end.Read = !failure;
  return failure || start == 0 || (end.HasVisit && olderCall);
}

// A node's SYSTEM.LOG and where its text ends (its first byte 26, else its
// end): the windows are taken from there, for nothing after a byte 26 is text.
struct LogText {
  std::string File;
  FileCheck Check;
  std::int64_t End = 0;
  bbs::FileFailure Failure;
};

// Where each node's log text ends, several logs at a time: finding it reads the
// whole log, once. A node whose directory is not there has no log.
std::vector<LogText> FindLogTexts(Output& out, const std::vector<int>& nodes) {
  std::vector<LogText> texts(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (OpenNode(out, nodes[i], true) != Printed) continue;
    texts[i].File = bbs::NodeFile(LogFile);
    texts[i].Check = CheckFile(texts[i].File);
  }
  InParallel(texts.size(), [&](std::size_t i) {
    LogText& text = texts[i];
    if (text.Check.Found) text.Failure = bbs::FindTextEnd(text.File, text.Check.Size, text.End);
  });
  return texts;
}

int ReadLogEnd(Output& out, int node, const LogText& text, LogEnd& end) {
  const std::string file = bbs::NodeFile(LogFile);
  if (!text.Check.Found || file != text.File) {
    if (const bbs::FileFailure refusal = OpenRefusal(file)) return Fail(out, refusal);
    return Printed;
  }
  if (text.Failure) return Fail(out, text.Failure);
  bbs::FileFailure failure;
  for (std::int64_t window = FirstWindow;; window *= 4)
    if (ReadWindow(file, text.End, window, node, out.Today, end, failure)) break;
  if (failure) return Fail(out, failure);
  return Printed;
}

// Whether the caller list's record is the call of the visit line, as the
// visit search matches them: the name, the log-on or the minute before, the date.
bool RecordOfVisit(const bbs::CallerRecord& record, const bbs::Event& logon) {
  const bbs::VisitKeys keys =
      bbs::KeysOfVisit(record.Date, record.LogOn, record.LogOff, record.Name);
  return record.Name == logon.Caller && logon.DateText == keys.Date &&
         (logon.TimeText == keys.LogOn || logon.TimeText == keys.MinuteEarlier);
}

void FromRecord(NodeLine& line, const bbs::CallerRecord& record, const platform::DateTime& today) {
  line.Name = record.Name;
  line.DateText = record.Date;
  line.Date = bbs::IsoDate(record.Date, today);
  line.TimeText = record.LogOff;
  line.Time = bbs::ValidTime(record.LogOff);
  line.Speed = bbs::SpeedText(record.Speed);
}

void FromEvent(NodeLine& line, const bbs::Event& e) {
  line.Name = e.Caller;
  line.DateText = e.DateText;
  line.Date = e.Date;
  line.TimeText = e.TimeText;
  line.Time = e.Time;
}

// The rule by which "on now" follows from the files (the README states it).
NodeLine Decide(int node, const LogEnd& end, const std::vector<CallerRow>& rows,
                const platform::DateTime& today) {
  NodeLine line;
  line.Node = node;
  line.LogRead = end.Read;
  line.CallsToday = end.CallsToday;
  const CallerRow* newest = rows.empty() ? nullptr : &rows.front();
  if (newest) FromRecord(line, newest->Caller, today);
  if (!end.HasVisit) return line;  // no log, or no visit in it: unknown
  if (end.LoggedOff) {
    line.State = NodeState::Off;
    FromEvent(line, end.Logoff);
    line.Speed = end.Logon.Speed;
    return line;
  }
  for (const CallerRow& row : rows)
    if (RecordOfVisit(row.Caller, end.Logon)) {
      line.State = NodeState::Off;
      FromRecord(line, row.Caller, today);
      line.Speed = end.Logon.Speed;
      return line;
    }
  // The list holds a call newer than the log's newest: the log is behind.
  if (newest && !end.Logon.Date.empty()) {
    const std::string visitMoment = end.Logon.Date + " " + end.Logon.Time;
    const std::string recordDay = bbs::LogIsoDate(
        bbs::LogDate(newest->Caller.Date, newest->Caller.LogOn, newest->Caller.LogOff), today);
    if (!recordDay.empty() && recordDay + " " + newest->Caller.LogOn > visitMoment) return line;
  }
  line.State = NodeState::On;
  FromEvent(line, end.Logon);
  line.Speed = end.Logon.Speed;
  return line;
}

std::string TodayText(const NodeLine& line) {
  return line.LogRead ? std::to_string(line.CallsToday) : "?";
}

void WriteText(Output& out, const std::vector<NodeLine>& lines) {
  const char* end = LineEnd(out);
  PutRecord(out, std::string("Node  State    Name                                 Date       "
                             "Time   Speed                 Today") +
                     end);
  for (const NodeLine& l : lines)
    PutRecord(out, RightAligned(std::to_string(l.Node), 4) + "  " + Padded(StateName(l.State), 7) +
                       "  " + Padded(Shown(out, l.Name), 35) + "  " +
                       Padded(Shown(out, l.DateText), 9) + "  " +
                       Padded(Shown(out, l.TimeText), 5) + "  " + Padded(Shown(out, l.Speed), 20) +
                       RightAligned(TodayText(l), 6) + end);
}

// A node that is on now is shown in the colour of a name, one that is off as plain.
void WriteBulletin(Output& out, const std::vector<NodeLine>& lines) {
  using namespace bulletin_colours;
  Bulletin bulletin;
  bulletin.Title = "Nodes";
  bulletin.Empty = "No nodes.";
  bulletin.Columns = {{"Node", 4, true},     {"State", 7, false, 1}, {"Name", 26, false, 1},
                      {"Date", 9, false, 1}, {"Time", 5, false, 1},  {"Speed", 13, false, 1},
                      {"Today", 5, true, 1}};
  for (const NodeLine& l : lines)
    bulletin.Rows.push_back({{std::to_string(l.Node), Value},
                             {StateName(l.State), l.State == NodeState::On ? Name : Plain},
                             {l.Name, Name},
                             {l.DateText, Date},
                             {l.TimeText, Time},
                             {l.Speed, Speed},
                             {TodayText(l), Value}});
  PutBulletin(out, bulletin);
}

void WriteCsv(Output& out, const std::vector<NodeLine>& lines) {
  PutRecord(out, CsvRow({"node", "state", "name", "date", "date_text", "time", "time_text",
                         "speed_text", "calls_today"}));
  for (const NodeLine& l : lines)
    PutRecord(out, CsvRow({std::to_string(l.Node), StateName(l.State), Utf8(l.Name), l.Date,
                           Utf8(l.DateText), l.Time, Utf8(l.TimeText), Utf8(l.Speed),
                           l.LogRead ? std::to_string(l.CallsToday) : ""}));
}

void WriteJson(Output& out, const std::vector<NodeLine>& lines) {
  nlohmann::json list = nlohmann::json::array();
  for (const NodeLine& l : lines)
    list.push_back({{"node", l.Node},
                    {"state", StateName(l.State)},
                    {"name", l.Name.empty() ? nlohmann::json(nullptr) : JsonText(l.Name)},
                    {"date", JsonOrNull(l.Date)},
                    {"date_text", JsonText(l.DateText)},
                    {"time", JsonOrNull(l.Time)},
                    {"time_text", JsonText(l.TimeText)},
                    {"speed_text", JsonText(l.Speed)},
                    {"calls_today", l.LogRead ? nlohmann::json(l.CallsToday) : nullptr}});
  PutRecord(out, Dump({{"nodes", list}}) + "\n");
}

}  // namespace

int NodesReport(Output& out, const Request&) {
  bbs::FileFailure failure;
  const std::vector<int> nodes = NodeNumbers(failure);
  if (failure) return Fail(out, failure);
  const std::vector<LogText> texts = FindLogTexts(out, nodes);
  std::vector<NodeLine> lines;
  bool anyFile = false;  // a node with SLCALLER.BBS or SYSTEM.LOG: a BBS at all
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const int node = nodes[i];
    int status = OpenNode(out, node, true);
    if (status == NothingToReport) {
      NodeLine line;
      line.Node = node;
      lines.push_back(line);
      continue;
    }
    std::vector<CallerRow> rows;
    if (status == Printed) status = LoadCallerRows(out, node, true, rows);
    if (status != Printed && status != NothingToReport) return status;
    anyFile = anyFile || status == Printed;
    LogEnd end;
    status = ReadLogEnd(out, node, texts[i], end);
    if (status != Printed) return status;
    anyFile = anyFile || end.Read;
    lines.push_back(Decide(node, end, rows, out.Today));
  }
  // No BBS there: said as the other reports say it, not a table of unknowns.
  if (!anyFile) {
    if (bbs::MultiNode) return Nothing(out, "no SYSTEM.LOG on any node");
    return NotFound(out, LogFile, bbs::NodeFile(LogFile));
  }
  switch (out.Kind) {
    case Format::Text:
      if (out.Ansi)
        WriteBulletin(out, lines);
      else
        WriteText(out, lines);
      break;
    case Format::Csv:
      WriteCsv(out, lines);
      break;
    case Format::Json:
      WriteJson(out, lines);
      break;
  }
  return Finish(out);
}

}  // namespace reports
