// Existence checks, paths, and the dates of the BBS's files.
#include "screen/dos_files.hpp"

#include <algorithm>

#include "platform/clock.hpp"
#include "platform/files.hpp"

namespace screen {
namespace {

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

// A two-character field of a date text; not a number gives 0.
int DateField(const std::string& date, std::size_t start) {
  std::string field = start < date.size() ? date.substr(start, 2) : std::string();
  int value = 0;
  return ParseNumber(field, value) ? value : 0;
}

// The two-digit year 00 is 2000; every fourth year is a leap year from 1901 to 2099.
bool LeapYear(int year) {
  return year % 4 == 0;
}

}  // namespace

void FileExists(const std::string& name) {
  platform::File file;
  int code = platform::TryOpen(platform::NativePath(name), platform::OpenMode::ReadOnly, file);
  platform::CloseQuietly(file);
  FileFound = code == 0 && !name.empty();
}

void FileHasData(const std::string& name) {
  FileExists(name);
  if (!FileFound) return;
  platform::File file = platform::Open(platform::NativePath(name), platform::OpenMode::ReadOnly);
  std::int64_t size = platform::FileSize(file);
  platform::Close(file);
  if (size == 0) FileFound = false;
}

int DirExists(const std::string& path) {
  std::string copy = path;
  if (copy.size() > 1 && (copy.back() == '\\' || copy.back() == '/') &&
      copy[copy.size() - 2] != ':')
    copy.pop_back();
  return platform::TryDirectory(platform::NativePath(copy));
}

std::string AddBackslash(const std::string& path) {
  std::string result = path;
  if (!result.empty() && result.back() != '/' && result.back() != '\\') result += '/';
  return result;
}

std::string DriveVariable(const std::string& path) {
  char drive = platform::DriveOf(path);
  return drive ? std::string("TOV_DRIVE_") + drive : std::string();
}

std::string WithDriveHint(const std::string& message, const std::string& path, std::size_t width) {
  std::string variable = DriveVariable(path);
  if (variable.empty()) return message;
  platform::NoteAtExit("tov: drive " + std::string(1, platform::DriveOf(path)) +
                       ": is not mapped; set " + variable + " to the directory that stands for it");
  std::string hinted = message + " Set " + variable + ".";
  return hinted.size() <= width ? hinted : message;
}

std::string DateString() {
  platform::DateTime now = platform::Now();
  std::string year = std::to_string(now.Year);
  while (year.size() < 4) year = "0" + year;
  return TwoDigits(now.Month) + "-" + TwoDigits(now.Day) + "-" + year.substr(2, 2);
}

std::string TimeString() {
  platform::DateTime now = platform::Now();
  return TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute);
}

std::string DateBefore(const std::string& date, int days) {
  int month = DateField(date, 0);
  int day = DateField(date, 3);
  int year = DateField(date, 6);
  // A month outside 1..12 (a damaged date) is taken as the nearest real month, so
  // the tables are never read outside their range.
  auto clamped = [](int m) { return std::clamp(m, 1, 12); };
  for (int i = 0; i < days; ++i) {
    --day;
    if (day < 1) {
      --month;
      if (month < 1) {
        --year;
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
    if (magnitude > 65535) return false;
  }
  long result = negative ? -magnitude : magnitude;
  if (hex) {
    // Hexadecimal gives the 16-bit pattern: $FFFF is -1.
    if (magnitude > 0xFFFF) return false;
    result =
        static_cast<std::int16_t>(static_cast<std::uint16_t>(negative ? -magnitude : magnitude));
  } else if (result < -32768 || result > 32767) {
    return false;
  }
  value = static_cast<int>(result);
  return true;
}

std::string Cut(const std::string& text, std::size_t n) {
  return text.substr(0, n);
}

void EndOnFailure(const bbs::FileFailure& failure) {
  platform::RuntimeError(failure.Code, failure.Operation, failure.File, failure.Reason);
}

}  // namespace screen
