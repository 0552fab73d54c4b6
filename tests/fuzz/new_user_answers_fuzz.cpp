// The new-user answers viewer in both layouts of NEWUSER.ASW, over any file, for
// any name and any keys; and the header test on every line of the file.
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
    FUZZ_CHECK(marker == line.substr(0, at), "the marker of " + fuzz::Shown(line) + " is " +
                                                 fuzz::Shown(marker));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  if (parts[0].empty()) return 0;
  const int mode = (static_cast<std::uint8_t>(parts[0][0]) & 1) ? 1 : 2;
  const std::string name = parts[0].substr(1);
  const std::string& answers = parts[2];

  std::vector<std::string> lines = fuzz::ReferenceLines(answers, 255);
  for (std::size_t i = 0; i < lines.size() && i < 64; ++i) CheckHeaderTest(mode, lines[i], name);

  fuzz::ClearScratch();
  fuzz::FreshProgram();
  if (!answers.empty()) fixture::WriteFile(fuzz::ScratchPath("NEWUSER.ASW"), answers);
  fuzz::PushScript(parts[1]);
  fuzz::PatternScreen();
  const fuzz::Screen before = fuzz::ScreenNow();

  fuzz::RunOutcome run = fuzz::RunProgram([&] { viewers::ViewNewUserAnswers(mode, name); });
  FUZZ_CHECK(run.How != fuzz::Ending::Exited,
             "the viewer ended the program with " + std::to_string(run.ExitCode));
  if (run.How == fuzz::Ending::Returned)
    FUZZ_CHECK(fuzz::ScreenNow() == before,
               "the screen was not restored: first change at " +
                   fuzz::FirstDifference(before, fuzz::ScreenNow()));
  return 0;
}
