// The users-to-update list: ToggleUpdateEntry over any MOX.SEC, for any name and
// answer, checked against what adding or removing that name must leave on disk.
//
// Input, three parts: control (byte 0: bit 0 no MOX.SEC, bit 1 a Mox.$$$ is there
// already; the rest of the part is the name), the keys (the first answers the
// question), MOX.SEC.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/update_list.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

// Only a to z are raised and other bytes stay as they are, so the result does not depend on the
// locale.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  if (parts[0].empty()) return 0;
  const auto flags = static_cast<std::uint8_t>(parts[0][0]);
  const std::string name = parts[0].substr(1);
  const bool listExists = !(flags & 1);
  const bool temporaryThere = flags & 2;
  const std::string& list = parts[2];
  // An empty keys part counts as Esc, and so as a no.
  const int answer =
      parts[1].empty() ? screen::KeyEsc : fuzz::KeyOfByte(static_cast<std::uint8_t>(parts[1][0]));
  const bool confirmed = answer == 'y' || answer == 'Y';

  // The name is cut to 255 characters like the lines it is compared with, so a name of 300 matches
  // a line holding its first 255.
  const std::string wanted = Upper(name.substr(0, 255));
  const std::vector<std::string> lines = fuzz::ReferenceLines(list, 255);
  bool onList = false;
  // The third part may hold text even when bit 0 says there is no MOX.SEC; listExists keeps such
  // text from counting as a list.
  for (const std::string& line : lines) onList = onList || (listExists && Upper(line) == wanted);

  fuzz::ClearScratch();
  fuzz::FreshProgram();
  const std::string listPath = fuzz::ScratchPath("MOX.SEC");
  const std::string temporaryPath = fuzz::ScratchPath("Mox.$$$");
  const std::string temporaryText = "someone else's scratch file";
  if (listExists) fixture::WriteFile(listPath, list);
  if (temporaryThere) fixture::WriteFile(temporaryPath, temporaryText);
  fuzz::PushScript(parts[1]);
  fuzz::PatternScreen();
  const fuzz::Screen before = fuzz::ScreenNow();

  fuzz::RunOutcome run = fuzz::RunProgram([&] { editor::ToggleUpdateEntry(name); });
  const std::string who = (onList ? "removing " : "adding ") + fuzz::Shown(name);

  // Checked ahead of the separate outcomes because it holds for each of them, the ending with 5
  // included.
  if (temporaryThere) {
    FUZZ_CHECK(Exists(temporaryPath) && fixture::ReadText(temporaryPath) == temporaryText,
               who + ": the Mox.$$$ that was there already changed");
  } else {
    FUZZ_CHECK(!Exists(temporaryPath), who + ": Mox.$$$ left behind");
  }
  // Looks at the cut name, so a line end beyond character 255 does not lead to a refusal.
  if (wanted.find_first_of("\r\n\x1a") != std::string::npos) {
    // Refused with a message whatever the key: it would not stay one line.
    FUZZ_CHECK(run.How == fuzz::Ending::Returned,
               who + ": a name with a line end ended with " + std::to_string(run.ExitCode));
    FUZZ_CHECK(fuzz::ScreenNow() == before, who + ": the screen was not restored");
    FUZZ_CHECK(Exists(listPath) == listExists, who + ": MOX.SEC made for a refused name");
    if (listExists)
      FUZZ_CHECK(fixture::ReadText(listPath) == list, who + ": changed for a refused name");
    return 0;
  }
  // Only a confirmed removal is expected to stop here. Adding a name with a Mox.$$$ present must
  // succeed and goes on to the checks below.
  if (onList && confirmed && temporaryThere) {
    FUZZ_CHECK(run.How == fuzz::Ending::Exited && run.ExitCode == 5,
               who + ": a Mox.$$$ in the way must end the program with 5");
    FUZZ_CHECK(fixture::ReadText(listPath) == list, who + ": MOX.SEC changed");
    return 0;
  }
  FUZZ_CHECK(run.How == fuzz::Ending::Returned,
             who + ": ended with " + std::to_string(run.ExitCode));
  FUZZ_CHECK(fuzz::ScreenNow() == before, who + ": the screen was not restored: first change at " +
                                              fuzz::FirstDifference(before, fuzz::ScreenNow()));

  if (!confirmed) {
    FUZZ_CHECK(Exists(listPath) == listExists, who + ": MOX.SEC made without a yes");
    if (listExists)
      FUZZ_CHECK(fixture::ReadText(listPath) == list, who + ": changed without a yes");
    return 0;
  }
  std::string expected;
  if (onList) {
    // Each matching line goes, duplicates too, and the kept ones are written anew with CR LF.
    // Removing Ann from "ANN\nBob\nann" leaves "Bob\r\n".
    for (const std::string& line : lines)
      if (Upper(line) != wanted) expected += line + "\r\n";
  } else {
    if (listExists) expected = std::string(fuzz::DosTextPart(list));
    // A last line without a line end gets one first, or the new name would run into it: "ANN" and
    // Bob give "ANN\r\nBOB\r\n". An empty list gets no blank line.
    if (!expected.empty() && expected.back() != '\n' && expected.back() != '\r') expected += "\r\n";
    expected += Upper(name.substr(0, 255)) + "\r\n";
  }
  // Removing the only name must still leave a file, with nothing in it.
  FUZZ_CHECK(Exists(listPath), who + ": MOX.SEC is gone");
  const std::string after = fixture::ReadText(listPath);
  FUZZ_CHECK(after == expected, who + ": MOX.SEC is " + fuzz::Shown(after.substr(0, 200)) +
                                    ", expected " + fuzz::Shown(expected.substr(0, 200)));
  return 0;
}
