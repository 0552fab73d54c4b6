// Existence checks, paths, and the dates and times of the BBS's files.
#pragma once

#include <array>
#include <string>

namespace screen {

// The outcome of the last FileExists or FileHasData.
inline bool FileFound = false;

// Month names 1..12 (index 0 unused); filled at start-up.
inline std::array<std::string, 13> MonthNames{};

// Days of the months 1..12 (index 0 unused).
constexpr std::array<int, 13> DaysInMonth{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// FileFound := the file can be opened for reading and writing.
void FileExists(const std::string& name);
// FileFound := it exists and is not empty.
void FileHasData(const std::string& name);
// 0 the directory can be made current, 3 path not found, 15 invalid drive, or another code.
int DirExists(const std::string& path);
// The path with a directory separator at its end, at most 80 characters.
std::string AddBackslash(const std::string& path);
// Today as MM-DD-YY.
std::string DateString();
// Now as HH:MM.
std::string TimeString();
// The MM-DD-YY date that many days earlier, as DD-Mon-YY.
std::string DateBefore(const std::string& date, int days);

// Converts like the BBS's own number fields: leading spaces, a sign, '$' for hex,
// the rest decimal digits. False when the text is not such a 16-bit number.
bool ParseNumber(const std::string& text, int& value);

// The first n characters (all when shorter).
std::string Cut(const std::string& text, std::size_t n);

}  // namespace screen
