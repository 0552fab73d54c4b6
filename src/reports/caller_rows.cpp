/*
 * Turns the records of one node's SLCALLER.BBS into list rows and writes a row as JSON, text or
 * CSV. LoadCallerRows appends to the vector it is given, so the rows of several nodes can be
 * gathered in one and then ordered by LogOnMoment. The record holds one date, that of the log-off;
 * PastMidnight decides for both LogOnMoment and LogOnAt whether the log-on belongs to the day
 * before, which keeps the sort order and the printed log-on in step. Dates are resolved against
 * the `today` passed in.
 */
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

bool LeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The ISO 8601 date (YYYY-MM-DD) of the day before.
std::string IsoDayBefore(const std::string& iso) {
  // Needs a whole date: std::stoi throws on empty text, so LogOnAt returns before this for a
  // damaged one. The day is already reduced by one here.
  int year = std::stoi(iso.substr(0, 4)), month = std::stoi(iso.substr(5, 2)),
      day = std::stoi(iso.substr(8)) - 1;
  if (day < 1) {
    if (--month < 1) {
      month = 12;
      --year;
    }
    // 1994-03-01 gives day 0, so month 2 and day 28; 1996-03-01 gives 29, and 2000-01-01 gives
    // 1999-12-31.
    day =
        bbs::DaysInMonth[static_cast<std::size_t>(month)] + (month == 2 && LeapYear(year) ? 1 : 0);
  }
  std::string text = std::to_string(year);
  while (text.size() < 4) text.insert(text.begin(), '0');
  return text + "-" + bbs::TwoDigits(month) + "-" + bbs::TwoDigits(day);
}

// The record keeps the date of the log-off: a call that ran past midnight began
// the day before, by the rule the visit's search in SYSTEM.LOG uses.
bool PastMidnight(const bbs::CallerRecord& caller) {
  // 23:47 to 00:20 is 1427 > 20, so past midnight; equal times count as the same day.
  return bbs::TimeToMinutes(caller.LogOn) > bbs::TimeToMinutes(caller.LogOff);
}

// Days from 1 March of year 0 (a proleptic Gregorian day count).
std::int64_t DayNumber(int year, int month, int day) {
  // The year is counted from March, which puts the leap day at its end, where it shifts no other
  // month.
  if (month <= 2) --year;
  const std::int64_t era = year / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // Month lengths from March on: April is month 1, (153 + 2) / 5 = 31 days in; May is month 2,
  // (306 + 2) / 5 = 61.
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
  if (!check.Found) return missing();
  if (check.Size == 0) return Printed;  // an empty list, as a node has before its first call
  bbs::LastCallers read = bbs::ReadLastCallers(file);
  // Gone since the look, and still so after the core's looks again (a file
  // emptied meanwhile is the empty list, as above).
  if (bbs::FileGone(read.Failure)) return missing();
  // Comes after the FileGone test, so a list that vanished counts as missing and not as a failed
  // read.
  if (read.Failure) return Fail(out, read.Failure);
  const int count = static_cast<int>(read.Records.size());
  // The file runs from oldest to newest, so it is walked backwards: with 3 records and FirstRecord
  // 10, i = 2 becomes row 1, record 12, and i = 0 becomes row 3, record 10.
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
  // In a newest-first sort the lowest value puts undated calls last. Returning here also keeps the
  // day's decrement away from it.
  if (iso.empty()) return std::numeric_limits<std::int64_t>::min();
  std::int64_t day =
      DayNumber(std::stoi(iso.substr(0, 4)), std::stoi(iso.substr(5, 2)), std::stoi(iso.substr(8)));
  if (PastMidnight(caller)) --day;
  return day * 1440 + bbs::TimeToMinutes(caller.LogOn);
}

std::string LogOnAt(const bbs::CallerRecord& caller, const platform::DateTime& today) {
  const std::string date = bbs::IsoDate(caller.Date, today);
  const std::string time = bbs::ValidTime(caller.LogOn);
  if (date.empty() || time.empty()) return {};
  // A record dated 1994-03-15 with 23:47 to 00:20 gives 1994-03-14T23:47.
  return (PastMidnight(caller) ? IsoDayBefore(date) : date) + "T" + time;
}

std::string LogOffAt(const bbs::CallerRecord& caller, const platform::DateTime& today) {
  const std::string date = bbs::IsoDate(caller.Date, today);
  const std::string time = bbs::ValidTime(caller.LogOff);
  if (date.empty() || time.empty()) return {};
  // The stored date is the log-off's own, so no day is taken off.
  return date + "T" + time;
}

nlohmann::json CallerJson(const CallerRow& row, const platform::DateTime& today) {
  const bbs::CallerRecord& caller = row.Caller;
  // Date and times go out twice: checked, with null for a damaged one, and as the record's text,
  // so a damaged value can still be seen.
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
          {"log_on_at", JsonOrNull(LogOnAt(caller, today))},
          {"log_off_at", JsonOrNull(LogOffAt(caller, today))},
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
  // The widths 4, 3, 6 and 5 are the lengths of the heads Node, Row, Record and Speed in
  // CallerTextHead; change them together.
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
  // The order must match the fields of CallerCsvRow. Here log_on and log_off are the record's
  // text, while the JSON keys of those names hold the checked times.
  return CsvRow({"node", "row", "record", "name", "date", "date_text", "log_on", "log_off", "speed",
                 "speed_text", "log_on_at", "log_off_at"});
}

std::string CallerCsvRow(const CallerRow& row, const platform::DateTime& today) {
  const bbs::CallerRecord& caller = row.Caller;
  return CsvRow({std::to_string(row.Node), std::to_string(row.Row), std::to_string(row.Record),
                 Utf8(caller.Name), bbs::IsoDate(caller.Date, today), Utf8(caller.Date),
                 Utf8(caller.LogOn), Utf8(caller.LogOff), std::to_string(caller.Speed),
                 bbs::SpeedText(caller.Speed), LogOnAt(caller, today), LogOffAt(caller, today)});
}

}  // namespace reports
