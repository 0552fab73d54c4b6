// The system log viewer over any SYSTEM.LOG, for any caller record fields and any
// keys: the search, the loading of the visit block, its counts, the window, its
// printing and the users-to-update key. Also the helpers on the file's lines and
// on arbitrary field text (CutColumn, ReformatLine, CountLine, MinuteBefore).
//
// Input, three parts: the caller (lines: date, log-on time, log-off time, name),
// the keys, SYSTEM.LOG (an empty part: no such file).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "viewers/system_log.hpp"
#include "viewers/viewers.hpp"

// fuzz-runs: 10000

namespace {

bool Has(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

void CheckLineHelpers(const std::string& line) {
  const int cut = viewers::CutColumn(line);
  FUZZ_CHECK(cut >= 14 && cut <= 71, "CutColumn " + std::to_string(cut) + " of " + fuzz::Shown(line));
  std::size_t at = std::min(line.size(), static_cast<std::size_t>(cut - 4));
  std::string expected = (line.substr(0, at) + "-- " + line.substr(at)).substr(0, 255);
  const std::string stored = viewers::ReformatLine(line, cut);
  FUZZ_CHECK(stored == expected, "ReformatLine of " + fuzz::Shown(line) + " gave " +
                                     fuzz::Shown(stored));

  viewers::VisitCounts counts;
  viewers::CountLine(counts, line);
  const bool message = Has(line, "Message");
  const bool privateUpload = Has(line, "Pvt upld");
  FUZZ_CHECK(counts.MessagesEntered == (message && Has(line, "entered")) &&
                 counts.MessagesDeleted == (message && Has(line, "deleted")) &&
                 counts.Downloads == Has(line, "Download") &&
                 counts.Uploads == Has(line, "Upload") + std::uint64_t{privateUpload} &&
                 counts.PrivateUploads == privateUpload &&
                 counts.SysopPages == Has(line, "Sysop paged"),
             "CountLine of " + fuzz::Shown(line));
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
  fuzz::PushScript(parts[1]);
  fuzz::PatternScreen();
  const fuzz::Screen before = fuzz::ScreenNow();

  fuzz::RunOutcome run =
      fuzz::RunProgram([&] { viewers::ViewSystemLog(date, logOn, logOff, name); });
  FUZZ_CHECK(run.How != fuzz::Ending::Exited,
             "the viewer ended the program with " + std::to_string(run.ExitCode));
  if (run.How == fuzz::Ending::Returned)
    FUZZ_CHECK(fuzz::ScreenNow() == before,
               "the screen was not restored: first change at " +
                   fuzz::FirstDifference(before, fuzz::ScreenNow()));
  return 0;
}
