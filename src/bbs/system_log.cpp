// SYSTEM.LOG can hold years of calls, so the search streams it once and keeps
// only the line in hand.
#include "bbs/system_log.hpp"

#include <algorithm>

#include "bbs/dates.hpp"

namespace bbs {
namespace {

// CutColumn adds its offset to the smaller bound and caps the sum at the larger one, so its result
// always lies between 14 and 71.
constexpr int SmallestCut = 14, LargestCut = 71;
constexpr std::size_t StoredLineLength = 255;

bool Contains(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

bool IsOpeningLine(std::string_view line) {
  // The size test comes first because substr throws when its start lies past the end; 20
  // characters make all three compared ones present.
  return line.size() >= 20 && line.substr(17, 3) == "***";
}

bool IsVisitLine(std::string_view candidate, const VisitKeys& keys) {
  if (!Contains(candidate, keys.NameOnline)) return false;
  if (!Contains(candidate, keys.LogOn) && !Contains(candidate, keys.MinuteEarlier)) return false;
  return Contains(candidate, keys.Date);
}

// Where the stored form of a line takes its "-- ": ReformatLine puts it there and
// EndsBlock reads the stored form through it, so both must agree.
std::size_t SeparatorPlace(std::string_view line, int cutColumn) {
  // A cut column of 20 gives place 16. The max keeps a column below 4 from turning into a huge
  // unsigned number, and the min puts the separator at the very end of a line shorter than the
  // place, so substr stays in range.
  return std::min(line.size(), static_cast<std::size_t>(std::max(cutColumn - 4, 0)));
}

}  // namespace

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

std::string ReformatLine(std::string_view line, int cutColumn) {
  std::size_t at = SeparatorPlace(line, cutColumn);
  std::string stored;
  stored.reserve(line.size() + 3);
  stored.append(line.substr(0, at));
  stored.append("-- ");
  stored.append(line.substr(at));
  // The three added characters can bring a line of 255 to 258; the last three are then dropped.
  if (stored.size() > StoredLineLength) stored.resize(StoredLineLength);
  return stored;
}

bool EndsBlock(std::string_view line, int cutColumn) {
  // The stored form is the line with "-- " put in at position at.
  const std::size_t at = SeparatorPlace(line, cutColumn);
  if (line.size() + 3 < 24) return false;
  for (std::size_t i = 21; i < 24; ++i) {
    // Maps each stored position back to the line: before the separator it is unchanged, behind it
    // three lower. With cut column 14 the separator fills 10 to 12, so stored 21 to 23 are
    // line[18] to line[20]. With cut column 25 it fills 21 to 23 itself, and no line that reaches
    // that far can close the block.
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
  std::string_view line;
  while (NextLine(reader, line, SearchLineLength)) {
    if (!IsOpeningLine(line)) continue;
    // This line is tested only as a visit line. If it is itself an opening line, the line behind
    // it is not tried.
    if (!NextLine(reader, line, SearchLineLength)) return false;
    if (IsVisitLine(line, keys)) {
      visitLine.assign(line);
      return true;
    }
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
