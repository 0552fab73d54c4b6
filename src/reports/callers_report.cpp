// tov callers: the last callers of a node, or of every node merged by log-on.
#include <algorithm>

#include "bbs/state.hpp"
#include "reports/bulletin.hpp"
#include "reports/caller_rows.hpp"
#include "reports/place.hpp"
#include "reports/reports.hpp"

namespace reports {
namespace {

// Every node's rows, newest log-on first; nodes without a list are left out. A
// list that is there but empty is a list: only no list at all is nothing to report.
int LoadAllNodes(Output& out, std::vector<CallerRow>& rows) {
  bbs::FileFailure failure;
  const std::vector<int> nodes = NodeNumbers(failure);
  if (failure) return Fail(out, failure);
  bool anyList = false;
  for (int node : nodes) {
    int status = OpenNode(out, node, true);
    if (status == NothingToReport) continue;
    if (status == Printed) status = LoadCallerRows(out, node, true, rows);
    if (status == Printed) anyList = true;
    if (status != Printed && status != NothingToReport) return status;
  }
  if (!anyList) return Nothing(out, "SLCALLER.BBS not found on any node");
  std::stable_sort(rows.begin(), rows.end(), [&](const CallerRow& a, const CallerRow& b) {
    return LogOnMoment(a, out.Today) > LogOnMoment(b, out.Today);
  });
  return Printed;
}

// The bulletin's table: the list's columns in the list's colours.
void WriteBulletin(Output& out, const std::vector<CallerRow>& rows) {
  using namespace bulletin_colours;
  Bulletin bulletin;
  bulletin.Title = "Last callers";
  bulletin.Empty = "No calls yet.";
  bulletin.Columns = {{"Node", 4, true},
                      {"Name", static_cast<std::size_t>(bbs::NameWidth)},
                      {"Date", static_cast<std::size_t>(bbs::DateWidth)},
                      {"LogOn", 5},
                      {"LogOff", 6},
                      {"Speed", 5, true}};
  for (const CallerRow& row : rows) {
    const bbs::CallerRecord& caller = row.Caller;
    bulletin.Rows.push_back(
        {{std::to_string(row.Node), Value},
         {caller.Name, Name},
         {caller.Date, Date},
         {caller.LogOn, Time},
         {caller.LogOff, Time},
         {bbs::SpeedText(caller.Speed), caller.Speed == 0 ? LocalSpeed : Speed}});
  }
  PutBulletin(out, bulletin);
}

void WriteRows(Output& out, const std::vector<CallerRow>& rows) {
  switch (out.Kind) {
    case Format::Text:
      if (out.Ansi) return WriteBulletin(out, rows);
      PutRecord(out, CallerTextHead(out));
      for (const CallerRow& row : rows) PutRecord(out, CallerTextRow(out, row));
      break;
    case Format::Csv:
      PutRecord(out, CallerCsvHead());
      for (const CallerRow& row : rows) PutRecord(out, CallerCsvRow(row, out.Today));
      break;
    case Format::Json: {
      nlohmann::json callers = nlohmann::json::array();
      for (const CallerRow& row : rows) callers.push_back(CallerJson(row, out.Today));
      PutRecord(out, Dump({{"callers", callers}}) + "\n");
      break;
    }
  }
}

}  // namespace

int CallersReport(Output& out, const Request& request) {
  std::vector<CallerRow> rows;
  int status = Printed;
  if (request.AllNodes) {
    status = LoadAllNodes(out, rows);
  } else {
    status = OpenNode(out, request.Node);
    if (status == Printed) status = LoadCallerRows(out, request.Node, false, rows);
  }
  if (status != Printed) return status;
  WriteRows(out, rows);
  return Finish(out);
}

}  // namespace reports
