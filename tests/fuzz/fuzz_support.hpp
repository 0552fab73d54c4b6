// What the fuzz targets share: a scratch directory for the files a run writes,
// the program state of a fresh start on the headless platform, a run of a screen
// function that tells how it ended, and a reference reader of DOS text lines.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/state.hpp"
#include "callers/caller_file.hpp"
#include "callers/caller_screen.hpp"
#include "fixture/writer.hpp"
#include "fuzz/fuzz_format.hpp"
#include "platform/console.hpp"
#include "platform/headless.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "shell/command_loop.hpp"
#include "shell/node.hpp"
#include "shell/startup.hpp"
#include "support/fresh_console.hpp"
#include "users/user_file.hpp"
#include "users/user_screen.hpp"

namespace fuzz {

// Standard error as it was at start: libFuzzer runs with -close_fd_mask=2 so the
// program's run-time error lines do not flood the log, and a failed check must
// still be seen.
inline int& ReportFd() {
  static int fd = ::dup(2);
  return fd;
}
// Taken before main, so before libFuzzer closes standard error.
inline const int ReportFdAtStart = ReportFd();

// One directory per fuzzer process, removed when the process ends normally.
inline const std::string& Scratch() {
  static const std::string dir = [] {
    std::string made = std::filesystem::canonical(fixture::TempDirectory("fuzz")).string();
    static const std::string removeAtExit = made;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removeAtExit, ignored);
    });
    return made;
  }();
  return dir;
}

inline std::string ScratchPath(const std::string& name) {
  return Scratch() + "/" + name;
}

// A failed check: says what and where, then aborts, which libFuzzer reports as a
// crash and keeps the input. The scratch directory goes first: abort skips the
// handler that removes it.
[[noreturn]] inline void Fail(const char* file, int line, const std::string& what) {
  std::string text =
      std::string("fuzz check failed at ") + file + ":" + std::to_string(line) + ": " + what + "\n";
  if (::write(ReportFd(), text.data(), text.size()) < 0) std::fputs(text.c_str(), stderr);
  std::error_code ignored;
  std::filesystem::remove_all(Scratch(), ignored);
  std::abort();
}

#define FUZZ_CHECK(condition, what)                             \
  do {                                                          \
    if (!(condition)) ::fuzz::Fail(__FILE__, __LINE__, (what)); \
  } while (false)

// Printable form of bytes for failure messages.
inline std::string Shown(std::string_view bytes) {
  std::string text = "\"";
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b < 127 && b != '"' && b != '\\') {
      text += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      text += hex;
    }
  }
  return text + "\"";
}

// Empties the scratch directory, so every run starts from the files it writes.
inline void ClearScratch() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(Scratch()))
    std::filesystem::remove_all(entry.path(), ignored);
}

// The state of a fresh start: headless platform reset, colour console with the
// slots taken, month names and colours filled, both directories the scratch one,
// no node data, nobody in memory.
inline void FreshProgram() {
  support::FreshProgram(true);
  bbs::SystemDirectory = Scratch() + "/";
  bbs::NodeDirectory = Scratch() + "/";
}

// How a run of program code ended. Ending the program (a run-time error or
// Shutdown) and waiting for a key the script lacks are both legal outcomes.
enum class Ending { Returned, Exited, WaitedForKey };

struct RunOutcome {
  Ending How = Ending::Returned;
  int ExitCode = 0;
};

template <typename F>
RunOutcome RunProgram(F&& code) {
  try {
    code();
  } catch (const platform::test::ProgramExit& exit) {
    return {Ending::Exited, exit.Code};
  } catch (const platform::test::ScriptExhausted&) {
    return {Ending::WaitedForKey, 0};
  }
  return {};
}

// The keys of a key part, then Esc a few times so that any window still open
// closes (a help box, a message, the viewer itself).
inline void PushScript(const std::string& keyPart) {
  for (char c : keyPart) platform::test::PushKey(KeyOfByte(static_cast<std::uint8_t>(c)));
  for (int i = 0; i < 4; ++i) platform::test::PushKey(screen::KeyEsc);
}

// Runs code without keys up to its first wait for one; there `look` checks the
// screen and the keys of the key part are given. Waiting again once they are
// used up ends the run. `waited` tells whether the first wait came.
template <typename F, typename G>
RunOutcome RunLookingAtFirstWait(F&& code, G&& look, const std::string& keyPart, bool& waited) {
  waited = false;
  platform::test::OnIdle([&] {
    if (platform::test::KeysLeft() > 0) return;
    if (waited) throw platform::test::ScriptExhausted();
    waited = true;
    look();
    PushScript(keyPart);
  });
  RunOutcome outcome = RunProgram(code);
  platform::test::OnIdle(nullptr);
  return outcome;
}

// The characters of a row from a column on, as many as asked.
inline std::string RowText(int row, int column, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && column + static_cast<int>(i) <= platform::ScreenColumns; ++i)
    text += static_cast<char>(platform::test::CharAt(column + static_cast<int>(i), row));
  return text;
}

// True when some row shows the text.
inline bool ScreenShows(const std::string& text) {
  for (int row = 1; row <= platform::ScreenRows; ++row)
    if (RowText(row, 1, platform::ScreenColumns).find(text) != std::string::npos) return true;
  return false;
}

// Bytes the console acts on instead of showing them (bell, backspace, line ends).
inline bool HasControl(std::string_view text) {
  for (char c : text)
    if (c == 7 || c == 8 || c == 10 || c == 13) return true;
  return false;
}

using Screen = std::array<std::uint8_t, platform::ScreenBytes>;

inline Screen ScreenNow() {
  Screen copy;
  std::memcpy(copy.data(), platform::ScreenMemory, copy.size());
  return copy;
}

// Fills the screen with cells that differ from each other, so a window that does
// not put back what was under it shows.
inline void PatternScreen() {
  for (int i = 0; i < platform::ScreenBytes; i += 2) {
    platform::ScreenMemory[i] = static_cast<std::uint8_t>('A' + (i / 2) % 26);
    platform::ScreenMemory[i + 1] = static_cast<std::uint8_t>(1 + (i / 2) % 127);
  }
}

// The first cell (column, row) where two screens differ, as text.
inline std::string FirstDifference(const Screen& a, const Screen& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return "column " + std::to_string(i % 160 / 2 + 1) + " row " + std::to_string(i / 160 + 1) +
             (i % 2 ? " (attribute)" : " (character)");
  return "none";
}

// The text of a file as DOS readers see it: up to the first byte 26.
inline std::string_view DosTextPart(std::string_view bytes) {
  return bytes.substr(0, bytes.find('\x1a'));
}

// The lines of a DOS text, written from the rules and not from the program's
// readers: a line ends at CR LF, LF or CR; each is cut to maxLength; the text ends
// at the first byte 26 or at the end; a last line without an end still counts.
inline std::vector<std::string> ReferenceLines(std::string_view bytes, std::size_t maxLength) {
  std::string_view text = DosTextPart(bytes);
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    lines.emplace_back(text.substr(i, std::min(end - i, maxLength)));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    i = end + 1;
  }
  return lines;
}

// The bytes repeated, so that a short input can make a file larger than the
// readers' 64 KiB blocks; never much more than `enough`, to keep runs fast.
inline std::string Repeated(const std::string& bytes, std::size_t times,
                            std::size_t enough = 160 * 1024) {
  if (!bytes.empty()) times = std::min(times, 1 + enough / bytes.size());
  std::string out;
  out.reserve(bytes.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += bytes;
  return out;
}

}  // namespace fuzz
