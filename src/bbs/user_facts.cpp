/*
 * Turns the raw numbers and short texts of a user record into what is shown: flag names, ages,
 * checked dates and times. Both AgeFromBirthday and IsoDate take their century from FullYear, so
 * an age and the ISO date of the same birthday agree. Texts that are no date or time come back
 * empty from IsoDate and ValidTime. Nothing is kept between calls; the current day is passed in.
 */
#include "bbs/user_facts.hpp"

#include "bbs/dates.hpp"

namespace bbs {
namespace {

bool Digit(char c) {
  return c >= '0' && c <= '9';
}

// Two decimal digits at position `at` (from 0), or -1.
int TwoDigitsAt(const std::string& text, std::size_t at) {
  if (at + 1 >= text.size() || !Digit(text[at]) || !Digit(text[at + 1])) return -1;
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool LeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

bool BitSet(unsigned value, int bit) {
  unsigned mask = 1u << bit;
  return (value & mask) == mask;
}

std::string FlagName(int set, int bit) {
  return std::string(1, FlagSetLetters[set]) + std::to_string(bit + 1);
}

int FullYear(int month, int day, int twoDigitYear, const platform::DateTime& today) {
  // Brings any number, a negative one too, into 0..99. With today in 2024, 99 gives 2024 - 25 =
  // 1999.
  const int digits = ((twoDigitYear % 100) + 100) % 100;
  bool comeThisYear = month < today.Month || (month == today.Month && day <= today.Day);
  // The latest year ending in those two digits, not after this year; a century
  // earlier when the date would still lie ahead in this very year.
  int year = today.Year - (((today.Year - digits) % 100) + 100) % 100;
  if (year == today.Year && !comeThisYear) year -= 100;
  return year;
}

int AgeFromBirthday(const std::string& birthday, const platform::DateTime& today) {
  if (birthday == MissingBirthday) return AgeUnknown;
  int month = DateField(birthday, 0);
  int day = DateField(birthday, 3);
  int year = FullYear(month, day, DateField(birthday, 6), today);
  bool comeThisYear = month < today.Month || (month == today.Month && day <= today.Day);
  // FullYear goes back 100 years at most, and then only for a day still to come: 06-01-24 seen on
  // 05-10-2024 is 1924, so 100 - 1 = 99.
  int age = today.Year - year - (comeThisYear ? 0 : 1);
  return age & 0xFF;
}

std::string IsoDate(const std::string& date, const platform::DateTime& today) {
  // The length is tested first, so that positions 2 and 5 exist.
  if (date.size() != 8 || date[2] != '-' || date[5] != '-') return {};
  const int month = TwoDigitsAt(date, 0), day = TwoDigitsAt(date, 3), yy = TwoDigitsAt(date, 6);
  if (month < 1 || month > 12 || day < 1 || yy < 0) return {};
  const int year = FullYear(month, day, yy, today);
  // The month indexes the table directly, so its range check must come before.
  const int days =
      DaysInMonth[static_cast<std::size_t>(month)] + (month == 2 && LeapYear(year) ? 1 : 0);
  if (day > days) return {};
  std::string text = std::to_string(year);
  while (text.size() < 4) text.insert(text.begin(), '0');
  return text + "-" + TwoDigits(month) + "-" + TwoDigits(day);
}

std::string ValidTime(const std::string& time) {
  if (time.size() != 5 || time[2] != ':') return {};
  const int hour = TwoDigitsAt(time, 0), minute = TwoDigitsAt(time, 3);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return {};
  return time;
}

}  // namespace bbs
