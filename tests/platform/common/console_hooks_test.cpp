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
#include <functional>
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

// The pause before a file is read again naps a few milliseconds at a time and
// looks for Ctrl-Break before each nap and at its end, so a break stops it at
// once; an installed pause replaces it.
int PausesTaken = 0;
void TakePause(int milliseconds) {
  PausesTaken += milliseconds;
}
TEST_F(WithoutConsole, ThePauseBeforeReadingAgainLooksForBreakBetweenNaps) {
  EXPECT_EXIT(
      {
        platform::InstallConsoleHooks({nullptr, nullptr, CountBreakCheck});
        platform::PauseBeforeReadingAgain(30);
        if (BreakChecks < 4) std::_Exit(40 + BreakChecks);
        platform::InstallReadAgainPause(TakePause);
        BreakChecks = 0;
        platform::PauseBeforeReadingAgain(50);
        std::_Exit(PausesTaken == 50 && BreakChecks == 0 ? 0 : 50);
      },
      ::testing::ExitedWithCode(0), "");
}

// What the readers ask after a short read: whether the file now ends before the
// size it had. And a loop of symbolic links opened for reading is not found.
TEST_F(WithoutConsole, AFileCutShorterEndsBeforeItsSizeAndALinkLoopIsNotFound) {
  WriteFile("DATA", "abcdef");
  platform::File file = platform::Open(dir + "/DATA", platform::OpenMode::ReadOnly);
  EXPECT_FALSE(platform::EndsBefore(file, 6));
  fs::resize_file(dir + "/DATA", 2);
  EXPECT_TRUE(platform::EndsBefore(file, 6));
  EXPECT_FALSE(platform::EndsBefore(file, 2));
  platform::CloseQuietly(file);
  EXPECT_FALSE(platform::EndsBefore(file, 1)) << "a closed file cannot be looked at";

  fs::create_symlink(dir + "/LOOP", dir + "/LOOP");
  platform::File loop;
  std::string reason;
  EXPECT_EQ(platform::TryOpen(dir + "/LOOP", platform::OpenMode::ReadOnly, loop, reason),
            platform::FileNotFound);
  EXPECT_EQ(reason, "Too many levels of symbolic links");
}

// A rewrite that hands its failure back runs its undo step itself: once, and
// not again when the program ends afterwards; an older step still runs then.
TEST_F(WithoutConsole, AnUndoStepRunNowRunsOnceAndIsForgotten) {
  EXPECT_EXIT(
      {
        platform::UndoOnFailure outer([] { std::fputs("outer undo\n", stderr); });
        {
          platform::UndoOnFailure undo([] { std::fputs("inner undo\n", stderr); });
          undo.RunNow();
          undo.RunNow();
        }
        platform::RuntimeError(101, "writing", "LIST", "reason");
      },
      ::testing::ExitedWithCode(101),
      "^inner undo\nouter undo\ntov: run-time error 101: writing LIST: reason\n$");
}

// Each Try form hands back the number and reason its ending form ends with, and
// the ending form, where there is one, still ends with that line.
TEST_F(WithoutConsole, TryFormsGiveTheNumberAndReasonTheEndingFormsEndWith) {
  WriteFile("DATA", "abc");
  WriteFile("OTHER", "xyz");
  const std::string data = dir + "/DATA", other = dir + "/OTHER", gone = dir + "/GONE";
  struct Case {
    const char* What;
    std::function<int(platform::File&, std::string&)> Try;
    std::function<void(platform::File&)> Ending;
    int Code;
    std::string Reason, Line;
  };
  const Case cases[] = {
      {"a write to a file open for reading",
       [](platform::File& f, std::string& r) { return platform::TryWrite(f, "x", 1, r); },
       [](platform::File& f) { platform::Write(f, "x", 1); }, 103, "Bad file descriptor",
       "writing " + data},
      {"a cut of a file open for reading",
       [](platform::File& f, std::string& r) { return platform::TryTruncateAt(f, 1, r); }, nullptr,
       106, "Invalid argument", "truncating " + data},
      {"a cut here of a file open for reading",
       [](platform::File& f, std::string& r) { return platform::TryTruncateHere(f, r); }, nullptr,
       106, "Invalid argument", "truncating " + data},
      {"a read at a place of a closed file",
       [](platform::File& f, std::string& r) {
         char c;
         std::size_t done = 9;
         platform::CloseQuietly(f);
         int code = platform::TryReadAt(f, 0, &c, 1, done, r);
         return done == 0 ? code : -1;
       },
       nullptr, 103, "Bad file descriptor", "reading " + data},
      {"a rename onto a name that is taken",
       [&](platform::File&, std::string& r) {
         return platform::TryRenameNoReplace(data, other, r);
       },
       [&](platform::File&) { platform::RenameNoReplace(data, other); }, 5, "File exists",
       "renaming " + data + " to " + other},
      {"a delete of a file that is not there",
       [&](platform::File&, std::string& r) { return platform::TryDeleteFile(gone, r); },
       [&](platform::File&) { platform::DeleteFile(gone); }, 2, "No such file or directory",
       "deleting " + gone},
      {"the access of a closed file",
       [](platform::File& f, std::string& r) {
         platform::File target = f;
         platform::CloseQuietly(f);
         std::string operation, file;
         int code = platform::TryCopyAccess(f, target, operation, file, r);
         return operation == "looking at" && file == f.Name ? code : -1;
       },
       nullptr, 103, "Bad file descriptor", "looking at " + data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    platform::File file;
    ASSERT_EQ(platform::TryOpen(data, platform::OpenMode::ReadOnly, file), 0);
    std::string reason;
    EXPECT_EQ(c.Try(file, reason), c.Code);
    EXPECT_EQ(reason, c.Reason);
    platform::CloseQuietly(file);
    if (!c.Ending) continue;
    EXPECT_EXIT(
        {
          platform::File again = platform::Open(data, platform::OpenMode::ReadOnly);
          c.Ending(again);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(c.Code),
        "^tov: run-time error " + std::to_string(c.Code) + ": " + c.Line + ": " + c.Reason + "\n$");
  }
  EXPECT_EQ(std::ifstream(data).get(), 'a') << "a failed call changed the file";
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
