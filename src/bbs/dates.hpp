// The dates and times as the BBS's files write them (MM-DD-YY, DD-Mon-YY, HH:MM).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace bbs {

// Month names 1..12 (index 0 unused); filled by ResetBbs at start-up.
inline std::array<std::string, 13> MonthNames{};

// The names SYSTEM.LOG writes its DD-Mon-YY dates with, January first.
inline constexpr const char* MonthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days of the months 1..12 (index 0 unused).
constexpr std::array<int, 13> DaysInMonth{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A number of 0..99 with a leading 0 when it has one digit.
std::string TwoDigits(int value);

// Converts like the BBS's own number fields: leading spaces, a sign, '$' for hex,
// the rest decimal digits. False when the text is not such a 16-bit number.
bool ParseNumber(const std::string& text, int& value);

// The two-character field of a date text at start, read as the BBS's number
// fields are; not a number gives 0.
int DateField(const std::string& date, std::size_t start);

// The two-character field of an HH:MM text at start: leading spaces, then decimal
// digits only; anything else gives 0.
int TimeField(std::string_view time, std::size_t start);

// The MM-DD-YY date that many days earlier, as DD-Mon-YY.
std::string DateBefore(const std::string& date, int days);

}  // namespace bbs
