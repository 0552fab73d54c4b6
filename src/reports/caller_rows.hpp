// The rows of a node's last callers as the list shows them, newest first, and
// how one row is written in each format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bbs/callers.hpp"
#include "reports/output.hpp"

namespace reports {

struct CallerRow {
  int Node = 1;
  int Row = 1;              // the list row: 1 the newest caller
  std::int64_t Record = 0;  // the file record number, from 0
  bbs::CallerRecord Caller;
};

// The last callers of the node whose NodeDirectory is set, newest first.
// Printed, also for an empty list (an empty file, or one without a whole
// record); NothingToReport when SLCALLER.BBS is missing (the line written unless
// quiet); a failed read ends with its code.
int LoadCallerRows(Output& out, int node, bool quiet, std::vector<CallerRow>& rows);

// The date and time of the log-on as minutes, for ordering calls of several
// nodes (a call past midnight counts at its log-on); the lowest for a damaged date.
std::int64_t LogOnMoment(const CallerRow& row, const platform::DateTime& today);

// The log-on and the log-off as ISO 8601 date-times (1994-03-14T23:47): the
// log-on on the day before the file's date when the call ran past midnight.
// Empty when the date or the time is damaged.
std::string LogOnAt(const bbs::CallerRecord& caller, const platform::DateTime& today);
std::string LogOffAt(const bbs::CallerRecord& caller, const platform::DateTime& today);

// The row in JSON (node, row, record, name, date, date_text, log_on, log_on_text,
// log_off, log_off_text, log_on_at, log_off_at, speed, speed_text, local).
nlohmann::json CallerJson(const CallerRow& row, const platform::DateTime& today);

// The column heads and one row of the text format (with their line end).
std::string CallerTextHead(const Output& out);
std::string CallerTextRow(const Output& out, const CallerRow& row);

// The CSV head and one row.
std::string CallerCsvHead();
std::string CallerCsvRow(const CallerRow& row, const platform::DateTime& today);

}  // namespace reports
