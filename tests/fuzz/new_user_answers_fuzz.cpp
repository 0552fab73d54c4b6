// The new-user answers viewer in both layouts of NEWUSER.ASW, over any file, for
// any name and any keys; and the header test on every line of the file.
//
// The block is worked out here from the rules for NEWUSER.ASW; when the viewer
// first waits, its window must show the block's first 14 positions (or the "not
// found" message).
//
// Input, three parts: control (byte 0: odd for layout 1, even for layout 2; the
// rest of the part is the name), the keys, NEWUSER.ASW (empty: no such file).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "viewers/new_user_answers.hpp"
#include "viewers/viewers.hpp"

// fuzz-runs: 10000

namespace {

void CheckHeaderTest(int mode, const std::string& line, const std::string& name) {
  std::string marker = "unchanged";
  const bool header = viewers::IsAnswersHeader(mode, line, name, marker);
  const std::size_t at = name.empty() ? std::string::npos : line.find(name);
  const bool expected = at != std::string::npos && (mode == 2 || line.starts_with("**"));
  FUZZ_CHECK(header == expected, "IsAnswersHeader(" + std::to_string(mode) + ", " +
                                     fuzz::Shown(line) + ", " + fuzz::Shown(name) + ")");
  if (header && mode == 2)
    FUZZ_CHECK(marker == line.substr(0, at),
               "the marker of " + fuzz::Shown(line) + " is " + fuzz::Shown(marker));
}

// Position 1 the header, 2 "---", then the lines read after the header up to the
// one that starts with the marker (read, not shown) or the end of the file.
// Empty when there is no header.
std::vector<std::string> ShownBlock(int mode, const std::vector<std::string>& lines,
                                    const std::string& name) {
  std::size_t i = 0;
  std::string marker = "**";
  for (; i < lines.size(); ++i) {
    std::size_t at = name.empty() ? std::string::npos : lines[i].find(name);
    if (at == std::string::npos || (mode == 1 && !lines[i].starts_with("**"))) continue;
    if (mode == 2) marker = lines[i].substr(0, at);
    break;
  }
  if (i == lines.size()) return {};
  std::vector<std::string> block = {lines[i++], "---"};
  while (i < lines.size() && !block.back().starts_with(marker)) block.push_back(lines[i++]);
  // Ended by the marker line (or by "---" itself) before the end of the file:
  // that line is not shown.
  if (i < lines.size()) block.pop_back();
  return block;
}

void CheckFirstScreen(const std::vector<std::string>& block, bool fileThere) {
  if (!fileThere) {
    FUZZ_CHECK(fuzz::ScreenShows("NEWUSER.ASW not found!"), "no message for a missing file");
    return;
  }
  if (block.empty()) {
    FUZZ_CHECK(fuzz::ScreenShows("User not in NEWUSER.ASW!"), "no message for a missing header");
    return;
  }
  for (std::size_t row = 0; row < 14; ++row) {
    std::string text = row < block.size() ? block[row].substr(0, 70) : std::string();
    if (fuzz::HasControl(text)) continue;
    text.resize(70, ' ');
    const std::string shown = fuzz::RowText(5 + static_cast<int>(row), 5, 70);
    FUZZ_CHECK(shown == text, "window row " + std::to_string(row + 1) + " " + fuzz::Shown(shown) +
                                  ", expected " + fuzz::Shown(text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  if (parts[0].empty()) return 0;
  const int mode = (static_cast<std::uint8_t>(parts[0][0]) & 1) ? 1 : 2;
  const std::string name = parts[0].substr(1);
  const std::string& answers = parts[2];

  const std::vector<std::string> lines = fuzz::ReferenceLines(answers, 255);
  for (std::size_t i = 0; i < lines.size() && i < 64; ++i) CheckHeaderTest(mode, lines[i], name);

  fuzz::ClearScratch();
  fuzz::FreshProgram();
  if (!answers.empty()) fixture::WriteFile(fuzz::ScratchPath("NEWUSER.ASW"), answers);
  const std::vector<std::string> block = ShownBlock(mode, lines, name);
  fuzz::PatternScreen();
  const fuzz::Screen before = fuzz::ScreenNow();

  bool waited = false;
  fuzz::RunOutcome run = fuzz::RunLookingAtFirstWait(
      [&] { viewers::ViewNewUserAnswers(mode, name); },
      [&] { CheckFirstScreen(block, !answers.empty()); }, parts[1], waited);
  FUZZ_CHECK(waited, "the viewer never waited for a key");
  FUZZ_CHECK(run.How != fuzz::Ending::Exited,
             "the viewer ended the program with " + std::to_string(run.ExitCode));
  if (run.How == fuzz::Ending::Returned)
    FUZZ_CHECK(fuzz::ScreenNow() == before, "the screen was not restored: first change at " +
                                                fuzz::FirstDifference(before, fuzz::ScreenNow()));
  return 0;
}
