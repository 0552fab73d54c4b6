// The platform's common pieces linked without any console backend, as the data
// core's tests link them: a run-time error still runs the undo steps, writes its
// line and ends with its code; a backend's calls, once installed, are the ones
// used.
#include "platform/console_hooks.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.hpp"

namespace {

namespace fs = std::filesystem;

class WithoutConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = (fs::temp_directory_path() / ("tov-hooks-" + std::to_string(getpid()))).string();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }

  std::string dir;
};

TEST_F(WithoutConsole, ARunTimeErrorRunsTheUndoStepsWritesItsLineAndEndsWithItsCode) {
  ASSERT_EQ(mkfifo((dir + "/PIPE").c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        platform::File pipe;
        platform::TryOpen(dir + "/PIPE", platform::OpenMode::ReadOnly, pipe);  // noted for exit
        platform::UndoOnFailure undo([] { std::fputs("undo ran\n", stderr); });
        platform::Open(dir + "/MISSING.DAT", platform::OpenMode::ReadOnly);
        std::fputs("went on after the error\n", stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(platform::FileNotFound),
      "^undo ran\ntov: run-time error 2: opening .*/MISSING.DAT: file not found\n"
      "tov: .*/PIPE is a FIFO, not a regular file; tov did not open it\n$");
}

TEST_F(WithoutConsole, AReadLooksForNoBreakAndReadsToTheEnd) {
  WriteFile("DATA", std::string(70000, 'x'));
  platform::File file = platform::Open(dir + "/DATA", platform::OpenMode::ReadOnly);
  std::string buffer(100000, '\0');
  EXPECT_EQ(platform::Read(file, buffer.data(), buffer.size()), 70000u);
  platform::CheckBreakWhileBusy();  // nothing to look at without a console
  platform::CloseQuietly(file);
}

int BreakChecks = 0;
void CountBreakCheck() {
  ++BreakChecks;
}
void EndWithTenMore(int code) {
  std::fputs("backend end\n", stderr);
  std::_Exit(code + 10);
}
bool Restored = false;
void NoteRestore() noexcept {
  Restored = true;
  std::fputs("terminal restored\n", stderr);
}

// What a backend installs is what the common code calls: its break check before
// each block read, its restore before the error line, its end with the code.
TEST_F(WithoutConsole, InstalledCallsAreUsedAndANullOneKeepsTheDefault) {
  WriteFile("DATA", "abc");
  EXPECT_EXIT(
      {
        platform::InstallConsoleHooks({nullptr, nullptr, CountBreakCheck});
        platform::File file = platform::Open(dir + "/DATA", platform::OpenMode::ReadOnly);
        char buffer[8];
        platform::Read(file, buffer, sizeof buffer);
        platform::CloseQuietly(file);
        if (BreakChecks == 0) std::_Exit(50);
        // Restore and End are still the defaults: the process ends with the code.
        platform::RuntimeError(4, "opening", "X", "reason");
      },
      ::testing::ExitedWithCode(4), "^tov: run-time error 4: opening X: reason\n$");
  EXPECT_EXIT(
      {
        platform::InstallConsoleHooks({NoteRestore, EndWithTenMore, nullptr});
        platform::RuntimeError(5, "writing", "Y", "reason");
      },
      ::testing::ExitedWithCode(15),
      "^terminal restored\ntov: run-time error 5: writing Y: reason\nbackend end\n$");
}

// An End that comes back (a faulty backend) still ends the process.
void ReturnFromEnd(int) {}
TEST_F(WithoutConsole, AnEndThatReturnsStillEndsTheProcess) {
  EXPECT_EXIT(
      {
        platform::InstallConsoleHooks({nullptr, ReturnFromEnd, nullptr});
        platform::RuntimeError(3, "opening", "Z", "reason");
      },
      ::testing::ExitedWithCode(3), "run-time error 3");
}

}  // namespace
