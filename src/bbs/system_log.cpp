// SYSTEM.LOG can hold years of calls, so the search streams it once and keeps
// only the line in hand.
#include "bbs/system_log.hpp"

#include <algorithm>

#include "bbs/dates.hpp"
#include "bbs/text_search.hpp"

namespace bbs {
namespace {

// CutColumn adds its offset to the smaller bound and caps the sum at the larger one, so its result
// always lies between 14 and 71.
constexpr int SmallestCut = 14, LargestCut = 71;
constexpr std::size_t StoredLineLength = 255;

bool Contains(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

bool IsVisitLine(std::string_view candidate, const VisitKeys& keys) {
  if (!Contains(candidate, keys.NameOnline)) return false;
  if (!Contains(candidate, keys.LogOn) && !Contains(candidate, keys.MinuteEarlier)) return false;
  return Contains(candidate, keys.Date);
}

// The visit search looks for "<name> online" across each block and works out the
// lines only around a place where it occurs: a candidate is the line after an
// opening line, unless that opening line was itself a candidate. So whether a
// line is a candidate follows from the opening lines directly above it: after a
// line that is no opening line, none is; each opening line above flips it.
struct VisitSearch {
  const VisitKeys& Keys;
  // The line in progress at the start of the next block.
  bool InLine = false;     // it began in an earlier block
  bool Candidate = false;  // it is the line after a tested opening line
  bool SkipLf = false;     // the last block ended in a CR, which an LF may pair with
  std::string Carry = {};  // its first SearchLineLength characters, while InLine
  // What a search that found the visit leaves.
  std::string Found = {};
  bool FoundEndsInCr = false;  // its CR was the block's last byte
};

// Where the line before the one beginning at `start` begins, given it ends
// after `from`; the line end is CR, LF or CR LF.
const char* PreviousLineStart(const char* from, const char* start, const char*& end) {
  end = start - 1;
  if (*end == '\n' && end > from && end[-1] == '\r') --end;
  const char* before = FindLastLineEnd(from, end);
  return before ? before + 1 : from;
}

}  // namespace

bool IsCandidate(const char* known, bool knownCandidate, const char* start) {
  bool flipped = false;
  while (start > known) {
    const char* end = nullptr;
    const char* previous = PreviousLineStart(known, start, end);
    if (!IsOpeningLine(std::string_view(previous, static_cast<std::size_t>(end - previous))))
      return flipped;
    flipped = !flipped;
    start = previous;
  }
  return knownCandidate != flipped;
}

namespace {

// The bytes after a line end at `end` up to the next line's start; a CR that is
// the block's last byte may still pair with an LF of the next block.
std::size_t LineEndLength(std::string_view block, std::size_t end) {
  return block[end] == '\r' && end + 1 < block.size() && block[end + 1] == '\n' ? 2 : 1;
}

void KeepCarry(VisitSearch& search, std::string_view part) {
  if (search.Carry.size() < SearchLineLength)
    search.Carry.append(part.substr(0, SearchLineLength - search.Carry.size()));
}

// Ends the line that began in an earlier block at the first line end from `at`;
// false when the line goes on beyond the block. `at` is then where the next
// line begins, and `found` tells whether the ended line is the visit.
bool FinishCarriedLine(VisitSearch& search, std::string_view block, std::size_t& at, bool& found) {
  const char* stop = FindLineEnd(block.data() + at, block.data() + block.size());
  auto end = static_cast<std::size_t>(stop - block.data());
  KeepCarry(search, block.substr(at, end - at));
  if (end == block.size()) return false;
  at = end + LineEndLength(block, end);
  search.InLine = false;
  if (search.Candidate && IsVisitLine(search.Carry, search.Keys)) {
    search.Found = search.Carry;
    search.FoundEndsInCr = block[end] == '\r' && end + 1 == block.size();
    found = true;
    return true;
  }
  search.Candidate = !search.Candidate && IsOpeningLine(search.Carry);
  search.Carry.clear();
  return true;
}

// Looks for the visit in the whole lines of block[at, lastEnd] (lastEnd the last
// line end), the first of them in the search's Candidate state. On a find,
// `used` is where the line after the visit line begins.
bool SearchWholeLines(VisitSearch& search, std::string_view block, std::size_t at,
                      std::size_t lastEnd, std::size_t& used) {
  const char* const end = block.data() + lastEnd;
  const std::string_view name = search.Keys.NameOnline;
  const char* known = block.data() + at;  // a line start whose state is worked out
  bool knownCandidate = search.Candidate;
  for (const char* hit = known; (hit = FindText(hit, end, name)) != nullptr;) {
    const char* lineEnd = FindLineEnd(hit, end + 1);
    const char* before = FindLastLineEnd(known, hit);
    const char* start = before ? before + 1 : known;
    if (hit + name.size() <= start + SearchLineLength) {
      knownCandidate = IsCandidate(known, knownCandidate, start);
      known = start;
      const auto length = static_cast<std::size_t>(lineEnd - start);
      const std::string_view line(start, std::min(length, SearchLineLength));
      if (knownCandidate && IsVisitLine(line, search.Keys)) {
        search.Found.assign(line);
        auto stop = static_cast<std::size_t>(lineEnd - block.data());
        used = stop + LineEndLength(block, stop);
        search.FoundEndsInCr = block[stop] == '\r' && stop + 1 == block.size();
        return true;
      }
    }
    hit = lineEnd + 1;
  }
  // The state of the line after the last whole one, for the next block.
  search.Candidate = IsCandidate(known, knownCandidate, end + 1);
  return false;
}

// Searches one block, going on from the lines of the blocks before it. True on
// a find, with `used` the bytes of the block up to the line after the visit line.
bool SearchBlock(VisitSearch& search, std::string_view block, std::size_t& used) {
  std::size_t at = search.SkipLf && block.front() == '\n' ? 1 : 0;
  search.SkipLf = false;
  if (search.InLine) {
    bool found = false;
    if (!FinishCarriedLine(search, block, at, found)) return false;
    if (found) {
      used = at;
      return true;
    }
  }
  // From here on `at` begins a line.
  if (const char* last = FindLastLineEnd(block.data() + at, block.data() + block.size())) {
    auto lastEnd = static_cast<std::size_t>(last - block.data());
    if (SearchWholeLines(search, block, at, lastEnd, used)) return true;
    at = lastEnd + 1;
  }
  if (at < block.size()) {
    search.InLine = true;
    KeepCarry(search, block.substr(at));
  }
  search.SkipLf = at == block.size() && block.back() == '\r';
  return false;
}

// The LF of a CR LF whose CR ended the last block.
void SkipPairedLf(TextReader& reader) {
  std::string_view next = UnreadBlock(reader);
  if (!next.empty() && next.front() == '\n') SkipBytes(reader, 1);
}

}  // namespace

bool IsOpeningLine(std::string_view line) {
  // The size test comes first because substr throws when its start lies past the end; 20
  // characters make all three compared ones present.
  return line.size() >= 20 && line.substr(17, 3) == "***";
}

void CountLine(VisitCounts& counts, std::string_view line) {
  bool message = Contains(line, "Message");
  if (message && Contains(line, "entered")) ++counts.MessagesEntered;
  if (message && Contains(line, "deleted")) ++counts.MessagesDeleted;
  if (Contains(line, "Download")) ++counts.Downloads;
  if (Contains(line, "Upload")) ++counts.Uploads;
  // "Pvt upld" does not contain "Upload", so the condition above misses it and the total has to be
  // raised here as well.
  if (Contains(line, "Pvt upld")) {
    ++counts.Uploads;
    ++counts.PrivateUploads;
  }
  if (Contains(line, "Sysop paged")) ++counts.SysopPages;
}

int TimeToMinutes(const std::string& time) {
  return 60 * TimeField(time, 0) + TimeField(time, 3);
}

std::string MinuteBefore(const std::string& time) {
  int hours = TimeField(time, 0);
  int minutes = TimeField(time, 3) - 1;
  // 00:00 first gives minute -1, which becomes 59, then hour -1, which becomes 23: the result is
  // 23:59.
  if (minutes < 0) {
    minutes = 59;
    if (--hours < 0) hours = 23;
  }
  return TwoDigits(hours) + ":" + TwoDigits(minutes);
}

std::string LogDate(const std::string& date, const std::string& logOn, const std::string& logOff) {
  // A log-on at 23:50 and a log-off at 00:10 compare as 1430 > 10, so the date goes back one day.
  // Equal times keep the date.
  return DateBefore(date, TimeToMinutes(logOn) > TimeToMinutes(logOff) ? 1 : 0);
}

int CutColumn(std::string_view visitLine) {
  std::size_t k = 0;
  if (visitLine.size() >= 11) {
    std::size_t space = visitLine.find(' ', 10);
    // A space at index 15 gives k = 6 and a cut column of 20. Without a space, or on a line under
    // 11 characters, k stays 0 and the column is 14.
    if (space != std::string_view::npos) k = space - 10 + 1;
  }
  return std::min(static_cast<int>(k) + SmallestCut, LargestCut);
}

// ReformatLine puts the separator there, EndsBlock reads the stored form through
// it and the viewers' search takes a stored line apart by it, so all agree.
std::size_t SeparatorPlace(std::size_t lineLength, int cutColumn) {
  return std::min(lineLength, static_cast<std::size_t>(std::max(cutColumn - 4, 0)));
}

std::string ReformatLine(std::string_view line, int cutColumn) {
  std::size_t at = SeparatorPlace(line.size(), cutColumn);
  std::string stored;
  stored.reserve(line.size() + 3);
  stored.append(line.substr(0, at));
  stored.append(StoredSeparator);
  stored.append(line.substr(at));
  if (stored.size() > StoredLineLength) stored.resize(StoredLineLength);
  return stored;
}

bool EndsBlock(std::string_view line, int cutColumn) {
  // The stored form is the line with "-- " put in at position at.
  const std::size_t at = SeparatorPlace(line.size(), cutColumn);
  if (line.size() + 3 < 24) return false;
  for (std::size_t i = 21; i < 24; ++i) {
    char c = i < at ? line[i] : i < at + 3 ? '-' : line[i - 3];
    if (c != '*') return false;
  }
  return true;
}

VisitKeys KeysOfVisit(const std::string& date, const std::string& logOn, const std::string& logOff,
                      const std::string& name) {
  return VisitKeys{name + " online", logOn, MinuteBefore(logOn), LogDate(date, logOn, logOff)};
}

bool FindVisit(TextReader& reader, const VisitKeys& keys, std::string& visitLine) {
  VisitSearch search{.Keys = keys};
  // No line holds a line end or byte 26: such a name is never found, but the
  // whole log is still read, as a line-by-line search would, so a failing read
  // is not missed.
  const bool findable = keys.NameOnline.find_first_of("\r\n\x1a") == std::string::npos;
  for (std::string_view block; !(block = UnreadBlock(reader)).empty();) {
    std::size_t used = block.size();
    if (findable && SearchBlock(search, block, used)) {
      visitLine = search.Found;
      SkipBytes(reader, used);
      if (search.FoundEndsInCr) SkipPairedLf(reader);
      return true;
    }
    SkipBytes(reader, used);
  }
  // The text's last line has no line end.
  if (findable && search.InLine && search.Candidate && IsVisitLine(search.Carry, keys)) {
    visitLine = search.Carry;
    return true;
  }
  return false;
}

void ReadVisitBlock(TextReader& reader, std::string_view visitLine, std::size_t maxLength,
                    VisitCounts& counts, const std::function<void(std::string_view line)>& take) {
  const int cut = CutColumn(visitLine);
  // The visit line may close its own block; then nothing is read or counted. Its cut column serves
  // for every line of the block.
  bool closed = EndsBlock(visitLine, cut);
  std::string_view line;
  while (!TextEnded(reader) && !closed) {
    if (!NextLine(reader, line, maxLength)) return;
    CountLine(counts, line);
    take(line);
    // Tested after the line was counted and handed on, so the closing line belongs to the block
    // too.
    closed = EndsBlock(line, cut);
  }
}

}  // namespace bbs
