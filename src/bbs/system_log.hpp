// SYSTEM.LOG: the search for a caller's visit and the activity counted in its block.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bbs/text_file.hpp"

namespace bbs {

// The activity counted in a visit block.
struct VisitCounts {
  std::uint64_t MessagesEntered = 0;
  std::uint64_t MessagesDeleted = 0;
  std::uint64_t Downloads = 0;
  std::uint64_t Uploads = 0;
  std::uint64_t PrivateUploads = 0;
  std::uint64_t SysopPages = 0;
};

// An opening line: characters 18 to 20 are "***"; the line after it may be a visit line.
bool IsOpeningLine(std::string_view line);

// Applies the six counter conditions to one line as read from the file.
void CountLine(VisitCounts& counts, std::string_view line);

// 60 * HH + MM of an HH:MM text; a field that is not a number counts as 0.
int TimeToMinutes(const std::string& time);

// The HH:MM one minute earlier, wrapping at midnight without touching the date.
std::string MinuteBefore(const std::string& time);

// The DD-Mon-YY date the call began on: the day before when it ran past midnight.
std::string LogDate(const std::string& date, const std::string& logOn, const std::string& logOff);

// Whether the line beginning at `start` is a candidate (the line after an
// opening line that was no candidate itself). Lines from `known` up to it are
// looked at backwards, as far as the first that is no opening line; `known`
// begins a line whose state is `knownCandidate`. Lines end at CR, LF or CR LF.
bool IsCandidate(const char* known, bool knownCandidate, const char* start);

// The cut column of a visit line: the column of its first space from character
// 11 on plus 4, or 14 without one; at most 71, so the scrolling part keeps a column.
int CutColumn(std::string_view visitLine);

// What a block line gets put in when it is stored, and where: behind character
// cutColumn - 4, or at the end of a shorter line of `lineLength` characters.
constexpr std::string_view StoredSeparator = "-- ";
std::size_t SeparatorPlace(std::size_t lineLength, int cutColumn);

// A block line as stored: "-- " put in behind character c - 4, cut at 255.
std::string ReformatLine(std::string_view line, int cutColumn);

// A line closes the block when characters 22 to 24 of its stored form
// (ReformatLine with that cut column) are "***"; worked out without storing it.
bool EndsBlock(std::string_view line, int cutColumn);

// What the search looks for in the caller's visit line.
struct VisitKeys {
  std::string NameOnline;
  std::string LogOn;
  std::string MinuteEarlier;
  std::string Date;
};

// The keys of the caller's call (date MM-DD-YY, log-on and log-off HH:MM).
VisitKeys KeysOfVisit(const std::string& date, const std::string& logOn, const std::string& logOff,
                      const std::string& name);

// The longest line the search looks at; the rest of a line is not searched.
constexpr std::size_t SearchLineLength = 100;

// Finds the first visit line: the line after an opening line ("***" at
// characters 18 to 20) that holds the name, the log-on time or the minute
// before it, and the date. The line after an opening line is consumed whether it
// matches or not. False when the text ends first (or a read fails: see
// reader.Failure). Each block is searched for "<name> online" first, and lines
// are worked out only around a place where it occurs; the reader is left after
// the visit line as a line-by-line search would leave it.
bool FindVisit(TextReader& reader, const VisitKeys& keys, std::string& visitLine);

// Reads the visit block behind the visit line: each line (at most maxLength
// characters) is counted and handed to take, until the last line (the visit
// line at first) closes the block or the text ends. Stops at a failed read (see
// reader.Failure).
void ReadVisitBlock(TextReader& reader, std::string_view visitLine, std::size_t maxLength,
                    VisitCounts& counts, const std::function<void(std::string_view line)>& take);

}  // namespace bbs
