// tov callers: the last callers of a node, or of every node merged by log-on.
#include <algorithm>

#include "bbs/state.hpp"
#include "reports/caller_rows.hpp"
#include "reports/place.hpp"
#include "reports/reports.hpp"

namespace reports {
namespace {

// Every node's rows, newest log-on first; nodes without a usable list are left out.
int LoadAllNodes(Output& out, std::vector<CallerRow>& rows) {
  bbs::FileFailure failure;
  const std::vector<int> nodes = NodeNumbers(failure);
  if (failure) return Fail(out, failure);
  for (int node : nodes) {
    int status = OpenNode(out, node, true);
    if (status == NothingToReport) continue;
    if (status == Printed) status = LoadCallerRows(out, node, true, rows);
    if (status != Printed && status != NothingToReport) return status;
  }
  if (rows.empty()) return Nothing(out, "no callers on any node");
  std::stable_sort(rows.begin(), rows.end(), [&](const CallerRow& a, const CallerRow& b) {
    return LogOnMoment(a, out.Today) > LogOnMoment(b, out.Today);
  });
  return Printed;
}

void WriteRows(Output& out, const std::vector<CallerRow>& rows) {
  switch (out.Kind) {
    case Format::Text:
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
