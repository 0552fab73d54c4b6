// The system log viewer over any SYSTEM.LOG, for any caller record fields and any
// keys: the search, the loading of the visit block, its counts, the window, its
// printing and the users-to-update key. Also the helpers on the file's lines and
// on arbitrary field text (CutColumn, ReformatLine, CountLine, MinuteBefore).
//
// The search and the block are worked out here from the rules for SYSTEM.LOG; the
// viewer must show their counts, or its "not found" message, when it first waits.
//
// Input, three parts: the caller (lines: date, log-on time, log-off time, name),
// the keys, SYSTEM.LOG (an empty part: no such file).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/system_log.hpp"
#include "fuzz/fuzz_support.hpp"
#include "viewers/system_log.hpp"
#include "viewers/viewers.hpp"

// fuzz-runs: 10000

namespace {

bool Has(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

// The cut column: 14 + the place of the first space from character 11 on (1 when
// character 11 is one, 0 when there is none), at most 71 so the right part keeps
// a column.
int Cut(const std::string& line) {
  std::size_t k = 0;
  for (std::size_t i = 10; i < line.size() && k == 0; ++i)
    if (line[i] == ' ') k = i - 9;
  return std::min(static_cast<int>(k) + 14, 71);
}

std::string Reformatted(const std::string& line, int cut) {
  std::size_t at = std::min(line.size(), static_cast<std::size_t>(cut - 4));
  return (line.substr(0, at) + "-- " + line.substr(at)).substr(0, 255);
}

void Count(viewers::VisitCounts& counts, const std::string& line) {
  const bool message = Has(line, "Message");
  const bool privateUpload = Has(line, "Pvt upld");
  counts.MessagesEntered += message && Has(line, "entered");
  counts.MessagesDeleted += message && Has(line, "deleted");
  counts.Downloads += Has(line, "Download");
  counts.Uploads += Has(line, "Upload") + std::uint64_t{privateUpload};
  counts.PrivateUploads += privateUpload;
  counts.SysopPages += Has(line, "Sysop paged");
}

bool SameCounts(const viewers::VisitCounts& a, const viewers::VisitCounts& b) {
  return a.MessagesEntered == b.MessagesEntered && a.MessagesDeleted == b.MessagesDeleted &&
         a.Downloads == b.Downloads && a.Uploads == b.Uploads &&
         a.PrivateUploads == b.PrivateUploads && a.SysopPages == b.SysopPages;
}

void CheckLineHelpers(const std::string& line) {
  const int cut = viewers::CutColumn(line);
  FUZZ_CHECK(cut == Cut(line), "CutColumn " + std::to_string(cut) + " of " + fuzz::Shown(line));
  const std::string stored = viewers::ReformatLine(line, cut);
  FUZZ_CHECK(stored == Reformatted(line, cut),
             "ReformatLine of " + fuzz::Shown(line) + " gave " + fuzz::Shown(stored));
  // The block's end is decided without storing the line; it must agree with the
  // stored line's characters 22 to 24 at every cut.
  for (int c : {14, cut, 71})
    FUZZ_CHECK(bbs::EndsBlock(line, c) == (Reformatted(line, c).size() >= 24 &&
                                           Reformatted(line, c).substr(21, 3) == "***"),
               "EndsBlock of " + fuzz::Shown(line) + " at cut " + std::to_string(c));
  viewers::VisitCounts counts, expected;
  viewers::CountLine(counts, line);
  Count(expected, line);
  FUZZ_CHECK(SameCounts(counts, expected), "CountLine of " + fuzz::Shown(line));
}

// What the viewer must find: whether there is a visit, and its counts.
struct Expected {
  bool Found = false;
  viewers::VisitCounts Counts;
};

// The visit line is the line right after an opening line (characters 18 to 20
// "***") that holds "<name> online", the log-on time or the minute before, and
// the date; lines are looked at with 100 characters while searching and with 255
// in the block. The block ends after the line whose stored form has "***" as its
// characters 22 to 24, or with the file.
Expected Search(const std::string& log, const std::string& date, const std::string& logOn,
                const std::string& logOff, const std::string& name) {
  const std::vector<std::string> lines = fuzz::ReferenceLines(log, std::string::npos);
  const std::string online = name + " online";
  const std::string before = viewers::MinuteBefore(logOn);
  const std::string day = viewers::LogDate(date, logOn, logOff);
  auto opening = [](const std::string& l) {
    return l.size() >= 20 && l.compare(17, 3, "***") == 0;
  };
  auto visit = [&](const std::string& l) {
    return Has(l, online) && (Has(l, logOn) || Has(l, before)) && Has(l, day);
  };
  Expected expected;
  std::size_t i = 0;
  std::string visitLine;
  while (i < lines.size() && !expected.Found) {
    if (!opening(lines[i++].substr(0, 100))) continue;
    if (i == lines.size()) break;
    visitLine = lines[i++].substr(0, 100);
    expected.Found = visit(visitLine);
  }
  if (!expected.Found) return expected;
  const int cut = Cut(visitLine);
  std::string stored = Reformatted(visitLine, cut);
  while (i < lines.size() && !(stored.size() >= 24 && stored.compare(21, 3, "***") == 0)) {
    const std::string line = lines[i++].substr(0, 255);
    Count(expected.Counts, line);
    stored = Reformatted(line, cut);
  }
  return expected;
}

void CheckFirstScreen(const Expected& expected, bool fileThere) {
  if (!fileThere) {
    FUZZ_CHECK(fuzz::ScreenShows("SYSTEM.LOG not found!"), "no message for a missing SYSTEM.LOG");
    return;
  }
  if (!expected.Found) {
    FUZZ_CHECK(fuzz::ScreenShows("Information not found!"), "no message for a visit not found");
    return;
  }
  const viewers::VisitCounts& c = expected.Counts;
  const std::string text = "Messages " + std::to_string(c.MessagesEntered) + " (del " +
                           std::to_string(c.MessagesDeleted) + ") --- Downloads " +
                           std::to_string(c.Downloads) + " --- Uploads " +
                           std::to_string(c.Uploads) + " (pvt " + std::to_string(c.PrivateUploads) +
                           ") --- Pages " + std::to_string(c.SysopPages);
  const std::string shown = fuzz::RowText(22, 7, text.size());
  FUZZ_CHECK(shown == text, "counts row " + fuzz::Shown(shown) + ", expected " + fuzz::Shown(text));
}

void CheckTimeHelpers(const std::string& time) {
  const std::string before = viewers::MinuteBefore(time);
  FUZZ_CHECK(before.size() == 5 && before[2] == ':',
             "MinuteBefore of " + fuzz::Shown(time) + " gave " + fuzz::Shown(before));
  const int minutes = viewers::TimeToMinutes(time);
  FUZZ_CHECK(minutes >= 0 && minutes <= 99 * 60 + 99,
             "TimeToMinutes of " + fuzz::Shown(time) + " gave " + std::to_string(minutes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  std::string caller = parts[0];
  const std::string date = fuzz::TakeLine(caller);
  const std::string logOn = fuzz::TakeLine(caller);
  const std::string logOff = fuzz::TakeLine(caller);
  const std::string name = fuzz::TakeLine(caller);
  const std::string& log = parts[2];

  CheckTimeHelpers(logOn);
  CheckTimeHelpers(logOff);
  std::vector<std::string> lines = fuzz::ReferenceLines(log, 300);
  for (std::size_t i = 0; i < lines.size() && i < 64; ++i) CheckLineHelpers(lines[i]);

  fuzz::ClearScratch();
  fuzz::FreshProgram();
  if (!log.empty()) fixture::WriteFile(fuzz::ScratchPath("SYSTEM.LOG"), log);
  const Expected expected = Search(log, date, logOn, logOff, name);
  fuzz::PatternScreen();
  const fuzz::Screen before = fuzz::ScreenNow();

  bool waited = false;
  fuzz::RunOutcome run = fuzz::RunLookingAtFirstWait(
      [&] { viewers::ViewSystemLog(date, logOn, logOff, name); },
      [&] { CheckFirstScreen(expected, !log.empty()); }, parts[1], waited);
  FUZZ_CHECK(waited, "the viewer never waited for a key");
  FUZZ_CHECK(run.How != fuzz::Ending::Exited,
             "the viewer ended the program with " + std::to_string(run.ExitCode));
  if (run.How == fuzz::Ending::Returned)
    FUZZ_CHECK(fuzz::ScreenNow() == before, "the screen was not restored: first change at " +
                                                fuzz::FirstDifference(before, fuzz::ScreenNow()));
  return 0;
}
