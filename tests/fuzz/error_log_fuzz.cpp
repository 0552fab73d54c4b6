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

bool HasControl(const std::string& text) {
  for (char c : text)
    if (c == 7 || c == 8 || c == 10 || c == 13) return true;
  return false;
}

// The summary line, as the viewer shows it when it first waits for a key.
void CheckSummaryRow(const viewers::ErrorSummary& summary) {
  std::string text = "From " + summary.FirstDate + "to " + summary.LastDate +
                     "there have been occured " + std::to_string(summary.ErrorCount) + " errors.";
  text = text.substr(0, 69);
  if (HasControl(text)) return;  // the console acts on those instead of showing them
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i)
    shown += static_cast<char>(platform::test::CharAt(11 + static_cast<int>(i), 22));
  FUZZ_CHECK(shown == text, "summary row " + fuzz::Shown(shown) + ", expected " + fuzz::Shown(text));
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
             "summary " + std::to_string(summary.ErrorCount) + " " + fuzz::Shown(summary.FirstDate) +
                 " " + fuzz::Shown(summary.LastDate));

  fuzz::ClearScratch();
  fuzz::FreshProgram();
  fixture::WriteFile(fuzz::ScratchPath("ERRORS.LOG"), log);
  fuzz::PatternScreen();
  const fuzz::Screen before = fuzz::ScreenNow();

  // At the first wait the summary is checked and the keys are given; at the next
  // wait without keys the run stops.
  bool given = false;
  platform::test::OnIdle([&] {
    if (platform::test::KeysLeft() > 0) return;
    if (given) throw platform::test::ScriptExhausted();
    CheckSummaryRow(expected);
    fuzz::PushScript(keys);
    given = true;
  });
  fuzz::RunOutcome run = fuzz::RunProgram([] { viewers::ViewErrorLog(); });
  platform::test::OnIdle(nullptr);
  FUZZ_CHECK(given, "the viewer never waited for a key");
  FUZZ_CHECK(run.How != fuzz::Ending::Exited,
             "the viewer ended the program with " + std::to_string(run.ExitCode));
  if (run.How == fuzz::Ending::Returned)
    FUZZ_CHECK(fuzz::ScreenNow() == before,
               "the screen was not restored: first change at " +
                   fuzz::FirstDifference(before, fuzz::ScreenNow()));
  return 0;
}
