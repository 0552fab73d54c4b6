#include "reports/caller_rows.hpp"

#include <limits>

#include "bbs/dates.hpp"
#include "bbs/reread.hpp"
#include "bbs/state.hpp"
#include "bbs/system_log.hpp"
#include "bbs/user_facts.hpp"
#include "reports/place.hpp"

namespace reports {
namespace {

constexpr const char* CallerFile = "SLCALLER.BBS";

// Days from 1 March of year 0 (a proleptic Gregorian day count).
std::int64_t DayNumber(int year, int month, int day) {
  if (month <= 2) --year;
  const std::int64_t era = year / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
}

}  // namespace

int LoadCallerRows(Output& out, int node, bool quiet, std::vector<CallerRow>& rows) {
  const std::string file = bbs::NodeFile(CallerFile);
  auto missing = [&] {
    if (!quiet) return NotFound(out, CallerFile, file);
    // Only a node without a list is left out; one whose list cannot be read is not.
    if (const bbs::FileFailure refusal = OpenRefusal(file)) return Fail(out, refusal);
    return NothingToReport;
  };
  const FileCheck check = CheckFile(file);
  if (!check.Found || check.Size == 0) return missing();
  bbs::LastCallers read = bbs::ReadLastCallers(file);
  // Gone or emptied since the look, and still so after the core's looks again.
  if (bbs::FileGone(read.Failure) || (!read.Failure && read.Size == 0)) return missing();
  if (read.Failure) return Fail(out, read.Failure);
  if (read.Records.empty())
    return quiet ? NothingToReport
                 : Nothing(out, "no callers on node " + std::to_string(node) + ": " + file);
  const int count = static_cast<int>(read.Records.size());
  for (int i = count - 1; i >= 0; --i) {
    CallerRow row;
    row.Node = node;
    row.Row = count - i;
    row.Record = read.FirstRecord + i;
    row.Caller = std::move(read.Records[static_cast<std::size_t>(i)]);
    rows.push_back(std::move(row));
  }
  return Printed;
}

std::int64_t LogOnMoment(const CallerRow& row, const platform::DateTime& today) {
  const bbs::CallerRecord& caller = row.Caller;
  const std::string iso = bbs::IsoDate(caller.Date, today);
  if (iso.empty()) return std::numeric_limits<std::int64_t>::min();
  std::int64_t day =
      DayNumber(std::stoi(iso.substr(0, 4)), std::stoi(iso.substr(5, 2)), std::stoi(iso.substr(8)));
  const int logOn = bbs::TimeToMinutes(caller.LogOn);
  // The record keeps the date of the log-off: a call that ran past midnight began the day before.
  if (bbs::TimeToMinutes(caller.LogOff) < logOn) --day;
  return day * 1440 + logOn;
}

nlohmann::json CallerJson(const CallerRow& row, const platform::DateTime& today) {
  const bbs::CallerRecord& caller = row.Caller;
  return {{"node", row.Node},
          {"row", row.Row},
          {"record", row.Record},
          {"name", JsonText(caller.Name)},
          {"date", JsonOrNull(bbs::IsoDate(caller.Date, today))},
          {"date_text", JsonText(caller.Date)},
          {"log_on", JsonOrNull(bbs::ValidTime(caller.LogOn))},
          {"log_on_text", JsonText(caller.LogOn)},
          {"log_off", JsonOrNull(bbs::ValidTime(caller.LogOff))},
          {"log_off_text", JsonText(caller.LogOff)},
          {"speed", caller.Speed},
          {"speed_text", bbs::SpeedText(caller.Speed)},
          {"local", caller.Speed == 0}};
}

std::string CallerTextHead(const Output& out) {
  return "Node  Row  Record  " + Padded("Name", bbs::NameWidth) +
         "  Date      LogOn  LogOff  Speed" + LineEnd(out);
}

std::string CallerTextRow(const Output& out, const CallerRow& row) {
  const bbs::CallerRecord& caller = row.Caller;
  return RightAligned(std::to_string(row.Node), 4) + "  " +
         RightAligned(std::to_string(row.Row), 3) + "  " +
         RightAligned(std::to_string(row.Record), 6) + "  " +
         Shown(out, Padded(caller.Name, bbs::NameWidth)) + "  " +
         Shown(out, Padded(caller.Date, bbs::DateWidth)) + "  " +
         Shown(out, Padded(caller.LogOn, bbs::LogOnWidth)) + "  " +
         Shown(out, Padded(caller.LogOff, bbs::LogOffWidth + 1)) + "  " +
         RightAligned(bbs::SpeedText(caller.Speed), 5) + LineEnd(out);
}

std::string CallerCsvHead() {
  return CsvRow(
      {"node", "row", "record", "name", "date", "date_text", "log_on", "log_off", "speed"});
}

std::string CallerCsvRow(const CallerRow& row, const platform::DateTime& today) {
  const bbs::CallerRecord& caller = row.Caller;
  return CsvRow({std::to_string(row.Node), std::to_string(row.Row), std::to_string(row.Record),
                 Utf8(caller.Name), bbs::IsoDate(caller.Date, today), Utf8(caller.Date),
                 Utf8(caller.LogOn), Utf8(caller.LogOff), bbs::SpeedText(caller.Speed)});
}

}  // namespace reports
