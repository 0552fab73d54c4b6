/*
 * Turns the fixed-position text of dates and times into numbers and steps a date back by days.
 * DateBefore takes month, day and year through DateField, which relies on ParseNumber, and builds
 * its result with TwoDigits and MonthNames, so that table must be filled first. TimeField is
 * stricter and does its own digit loop, taking no sign and no hex.
 */
#include "bbs/dates.hpp"

#include <algorithm>
#include <cstdint>

namespace bbs {
namespace {

// The two-digit year 00 is 2000; every fourth year is a leap year from 1901 to 2099.
bool LeapYear(int year) {
  return year % 4 == 0;
}

}  // namespace

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

bool ParseNumber(const std::string& text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  }
  // No digits at all is not a number: empty text, a lone sign or a lone '$' ends here.
  if (i >= text.size()) return false;
  long magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    // Checked after every digit, so a long run of digits stops before magnitude can overflow.
    if (magnitude > 65535) return false;
  }
  // The sign applies before the hex conversion: -$1 becomes the pattern 65535 and so -1 again,
  // while decimal 40000 passes the check above but is refused below.
  long result = negative ? -magnitude : magnitude;
  if (hex) {
    // Hexadecimal gives the 16-bit pattern: $FFFF is -1.
    result = static_cast<std::int16_t>(static_cast<std::uint16_t>(result));
  } else if (result < -32768 || result > 32767) {
    return false;
  }
  value = static_cast<int>(result);
  return true;
}

int DateField(const std::string& date, std::size_t start) {
  std::string field = start < date.size() ? date.substr(start, 2) : std::string();
  int value = 0;
  return ParseNumber(field, value) ? value : 0;
}

int TimeField(std::string_view time, std::size_t start) {
  if (start >= time.size()) return 0;
  std::string_view field = time.substr(start, 2);
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  if (field.empty()) return 0;
  int value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string DateBefore(const std::string& date, int days) {
  int month = DateField(date, 0);
  int day = DateField(date, 3);
  int year = DateField(date, 6);
  // A month outside 1..12 (a damaged date) is taken as the nearest real month, so
  // the tables are never read outside their range.
  auto clamped = [](int m) { return std::clamp(m, 1, 12); };
  // One day per pass, so month ends and leap days need no extra arithmetic. From 03-01-00 one day
  // back, day falls to 0, month becomes 2 and day 29.
  for (int i = 0; i < days; ++i) {
    --day;
    if (day < 1) {
      --month;
      if (month < 1) {
        --year;
        // Two-digit years wrap: the day before 01-01-00 is in year 99.
        if (year < 0) year = 99;
        month = 12;
      }
      month = clamped(month);
      day = DaysInMonth[static_cast<std::size_t>(month)] + (month == 2 && LeapYear(year) ? 1 : 0);
    }
  }
  return TwoDigits(day) + "-" + MonthNames[static_cast<std::size_t>(clamped(month))] + "-" +
         TwoDigits(year);
}

}  // namespace bbs
