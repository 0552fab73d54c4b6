// The error log viewer over any ERRORS.LOG with any keys (scrolling, printing,
// Alt-D): the loader, the summary and its line on the screen, checked against the
// summary rules applied to the file's lines.
//
// Input, two parts: the keys, ERRORS.LOG.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "viewers/error_log.hpp"
#include "viewers/viewers.hpp"

// fuzz-runs: 10000

namespace {

// From character 11 up to and including the first space from there on.
std::string DateOf(const std::string& line) {
  std::size_t space = line.size() < 11 ? std::string::npos : line.find(' ', 10);
  return space == std::string::npos ? std::string() : line.substr(10, space - 9);
}

viewers::ErrorSummary Expected(const std::vector<std::string>& lines) {
  viewers::ErrorSummary summary;
  for (const std::string& line : lines) {
    if (line.starts_with('V')) ++summary.ErrorCount;
    if (!line.starts_with('D')) continue;
    summary.LastDate = DateOf(line);
    if (summary.FirstDate.empty()) summary.FirstDate = summary.LastDate;
  }
  return summary;
}

// The summary line, as the viewer shows it when it first waits for a key.
void CheckSummaryRow(const viewers::ErrorSummary& summary) {
  std::string text = "From " + summary.FirstDate + "to " + summary.LastDate +
                     "there have been occured " + std::to_string(summary.ErrorCount) + " errors.";
  text = text.substr(0, 69);
  if (fuzz::HasControl(text)) return;
  const std::string shown = fuzz::RowText(22, 11, text.size());
  FUZZ_CHECK(shown == text,
             "summary row " + fuzz::Shown(shown) + ", expected " + fuzz::Shown(text));
}

// The window opens at the end: the list is the file's lines and one empty line,
// and the top row is six lines above that empty one.
void CheckWindowRows(const std::vector<std::string>& lines) {
  const std::size_t count = lines.size() + 1;
  const std::size_t top = count > 7 ? count - 7 : 0;
  for (std::size_t row = 0; row < 14; ++row) {
    const std::size_t at = top + row;
    std::string text = at < lines.size() ? lines[at].substr(0, 40) : std::string();
    if (fuzz::HasControl(text)) continue;
    text.resize(40, ' ');
    const std::string shown = fuzz::RowText(5 + static_cast<int>(row), 20, 40);
    FUZZ_CHECK(shown == text, "window row " + std::to_string(row + 1) + " " + fuzz::Shown(shown) +
                                  ", expected " + fuzz::Shown(text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 2);
  const std::string& keys = parts[0];
  const std::string& log = parts[1];
  const std::vector<std::string> lines = fuzz::ReferenceLines(log, 255);
  const viewers::ErrorSummary expected = Expected(lines);

  viewers::ErrorSummary summary;
  for (const std::string& line : lines) viewers::SummarizeLine(summary, line);
  FUZZ_CHECK(summary.ErrorCount == expected.ErrorCount && summary.FirstDate == expected.FirstDate &&
                 summary.LastDate == expected.LastDate,
             "summary " + std::to_string(summary.ErrorCount) + " " +
                 fuzz::Shown(summary.FirstDate) + " " + fuzz::Shown(summary.LastDate));

  fuzz::ClearScratch();
  fuzz::FreshProgram();
  fixture::WriteFile(fuzz::ScratchPath("ERRORS.LOG"), log);
  fuzz::PatternScreen();
  const fuzz::Screen before = fuzz::ScreenNow();

  bool waited = false;
  fuzz::RunOutcome run = fuzz::RunLookingAtFirstWait([] { viewers::ViewErrorLog(); },
                                                     [&] {
                                                       CheckSummaryRow(expected);
                                                       CheckWindowRows(lines);
                                                     },
                                                     keys, waited);
  FUZZ_CHECK(waited, "the viewer never waited for a key");
  FUZZ_CHECK(run.How != fuzz::Ending::Exited,
             "the viewer ended the program with " + std::to_string(run.ExitCode));
  if (run.How == fuzz::Ending::Returned)
    FUZZ_CHECK(fuzz::ScreenNow() == before, "the screen was not restored: first change at " +
                                                fuzz::FirstDifference(before, fuzz::ScreenNow()));
  return 0;
}
