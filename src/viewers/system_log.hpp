// The system log visit viewer: the caller's call in SYSTEM.LOG with its counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bbs/system_log.hpp"

namespace viewers {

// 60 * HH + MM of an HH:MM text; a field that is not a number counts as 0.
int TimeToMinutes(const std::string& time);

// The HH:MM one minute earlier, wrapping at midnight without touching the date.
std::string MinuteBefore(const std::string& time);

// The DD-Mon-YY date the call began on: the day before when it ran past midnight.
std::string LogDate(const std::string& date, const std::string& logOn, const std::string& logOff);

// The cut column of a visit line: the column of its first space from character
// 11 on plus 4, or 14 without one; at most 71, so the scrolling part keeps a column.
int CutColumn(std::string_view visitLine);

// A block line as stored: "-- " put in behind character c - 4, cut at 255.
std::string ReformatLine(std::string_view line, int cutColumn);

// The counts of a visit block are the core's.
using bbs::CountLine;
using bbs::VisitCounts;

// The counts line on row 22.
void ShowVisitCounts(const VisitCounts& counts);

// A count, in high intensity unless it is 0.
void WriteCount(std::uint64_t count);

}  // namespace viewers
