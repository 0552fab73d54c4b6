// The date and time routines on arbitrary text: DateBefore, AgeFromBirthday,
// MinuteBefore, TimeToMinutes and the number conversion. Any text must give a
// result of the documented form; a well-formed one must give the right result,
// worked out here with the standard calendar.
//
// Input: byte 0 the days DateBefore goes back (0..39); bytes 1-3 today's date
// (year 1950..2099, month, day); the rest the text.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "viewers/system_log.hpp"

// fuzz-runs: 200000

namespace {

namespace chr = std::chrono;

bool Digits(const std::string& text, std::size_t at, std::size_t count) {
  if (text.size() < at + count) return false;
  for (std::size_t i = at; i < at + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

int Number(const std::string& text, std::size_t at) {
  return (text[at] - '0') * 10 + text[at + 1] - '0';
}

std::string TwoDigits(int value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

// MM-DD-YY with digits where the numbers go (the separators are not looked at).
bool DateShaped(const std::string& text) {
  return text.size() >= 8 && Digits(text, 0, 2) && Digits(text, 3, 2) && Digits(text, 6, 2);
}

void CheckDateBefore(const std::string& text, int days) {
  const std::string date = text.substr(0, 12);
  const std::string result = screen::DateBefore(date, days);
  FUZZ_CHECK(result.size() >= 9,
             "DateBefore(" + fuzz::Shown(date) + ") gave " + fuzz::Shown(result));
  if (!DateShaped(date)) return;
  // Two-digit years: 00 is 2000 and every fourth year has 29 February, so any
  // century whose leap years fall on multiples of 4 gives the same days.
  const int yy = Number(date, 6);
  const chr::year_month_day start{chr::year{2000 + yy},
                                  chr::month{static_cast<unsigned>(Number(date, 0))},
                                  chr::day{static_cast<unsigned>(Number(date, 3))}};
  if (!start.ok()) return;
  const chr::year_month_day back{chr::sys_days{start} - chr::days{days}};
  const int year = (static_cast<int>(back.year()) % 100 + 100) % 100;
  const std::string expected = TwoDigits(static_cast<int>(static_cast<unsigned>(back.day()))) +
                               "-" + screen::MonthNames[static_cast<unsigned>(back.month())] + "-" +
                               TwoDigits(year);
  FUZZ_CHECK(result == expected, "DateBefore(" + fuzz::Shown(date) + ", " + std::to_string(days) +
                                     ") gave " + fuzz::Shown(result) + ", expected " +
                                     fuzz::Shown(expected));
}

void CheckAge(const std::string& text, const platform::DateTime& now) {
  const std::string birthday = text.substr(0, 8);
  const int age = users::AgeFromBirthday(birthday);
  FUZZ_CHECK(age >= 0 && age <= 255,
             "AgeFromBirthday(" + fuzz::Shown(birthday) + ") gave " + std::to_string(age));
  if (birthday == "?\?-?\?-?\?")
    FUZZ_CHECK(age == 255, "an unknown birthday gave " + std::to_string(age));
  if (!DateShaped(birthday)) return;
  const int month = Number(birthday, 0), day = Number(birthday, 3), yy = Number(birthday, 6);
  const bool hadBirthday = month < now.Month || (month == now.Month && day <= now.Day);
  // The latest year ending in yy whose birthday is not after today.
  int year = now.Year;
  while (year % 100 != yy || (year == now.Year && !hadBirthday)) --year;
  const int expected = now.Year - year - (hadBirthday ? 0 : 1);
  FUZZ_CHECK(age == expected, "AgeFromBirthday(" + fuzz::Shown(birthday) + ") on " +
                                  std::to_string(now.Year) + "-" + std::to_string(now.Month) + "-" +
                                  std::to_string(now.Day) + " gave " + std::to_string(age) +
                                  ", expected " + std::to_string(expected));
}

void CheckTimes(const std::string& text) {
  const std::string time = text.substr(0, 5);
  const std::string before = viewers::MinuteBefore(time);
  FUZZ_CHECK(before.size() == 5 && Digits(before, 0, 2) && before[2] == ':' && Digits(before, 3, 2),
             "MinuteBefore(" + fuzz::Shown(time) + ") gave " + fuzz::Shown(before));
  if (!Digits(time, 0, 2) || !Digits(time, 3, 2)) return;
  const int hours = Number(time, 0), minutes = Number(time, 3);
  FUZZ_CHECK(viewers::TimeToMinutes(time) == hours * 60 + minutes,
             "TimeToMinutes(" + fuzz::Shown(time) + ")");
  if (hours > 23 || minutes > 59) return;
  const int earlier = (hours * 60 + minutes + 1439) % 1440;
  const std::string expected = TwoDigits(earlier / 60) + ":" + TwoDigits(earlier % 60);
  FUZZ_CHECK(before == expected,
             "MinuteBefore(" + fuzz::Shown(time) + ") gave " + fuzz::Shown(before));
}

void CheckNumber(const std::string& text) {
  const std::string field = text.substr(0, 8);
  int value = 0;
  const bool parsed = screen::ParseNumber(field, value);
  if (parsed)
    FUZZ_CHECK(value >= -32768 && value <= 32767,
               "ParseNumber(" + fuzz::Shown(field) + ") gave " + std::to_string(value));
  if (!field.empty() && field.size() <= 5 && Digits(field, 0, field.size())) {
    const int expected = std::stoi(field);
    FUZZ_CHECK(parsed == (expected <= 32767) && (!parsed || value == expected),
               "ParseNumber(" + fuzz::Shown(field) + ")");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  fuzz::FreshProgram();
  platform::DateTime now{1950 + data[1] % 150, 1 + data[2] % 12, 1 + data[3] % 28, 12, 0, 0};
  platform::test::SetClock(now);
  const int days = data[0] % 40;
  const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);

  CheckDateBefore(text, days);
  CheckAge(text, now);
  CheckTimes(text);
  CheckNumber(text);
  return 0;
}
