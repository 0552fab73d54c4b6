/*
 * Exercises the file, path, date and number routines of `screen`, and the `platform` layer they
 * share the work with, on real files in a temporary directory. FileExists and FileHasData leave
 * their answer in screen::FileFound, so a check reads that flag straight after the call and before
 * the next one. A call expected to end the program is wrapped in support::ExitCodeOf, which yields
 * the exit code; work that needs another user or a time limit goes through support::InChild, where
 * small return codes name the step that failed. The clock, the environment, the current directory
 * and the pending exit notes belong to the whole process, so tests set, drain or restore them
 * around their checks.
 */
#include "screen/dos_files.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bbs/text_file.hpp"
#include "fixture/writer.hpp"
#include "platform/files.hpp"
#include "platform/headless.hpp"
#include "support/in_child.hpp"
#include "support/screen_test.hpp"

namespace {

namespace fs = std::filesystem;

// A failed getcwd gives an empty string, because a std::string must not be built from a null
// pointer. The local buffer is copied into the result before it goes out of scope.
std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Each test builds its paths under `dir`, which is made before the test and removed with
// everything in it afterwards. A test that changes the current directory has to leave `dir` again
// itself.
class DosFiles : public support::ConsoleTest {
 protected:
  void SetUp() override {
    support::ConsoleTest::SetUp();
    dir = fixture::TempDirectory("dosfiles");
  }
  void TearDown() override {
    // The environment outlives a test: a mapping left behind would send later tests to the
    // directory deleted on the next line.
    unsetenv("TOV_DRIVE_C");
    fs::remove_all(dir);
  }
  std::string dir;
};

TEST_F(DosFiles, FileExistsNeedsANameAndReadWriteAccess) {
  fixture::WriteFile(dir + "/EMPTY.BBS", fixture::Bytes{});
  fixture::WriteFile(dir + "/ONE.BBS", fixture::Bytes{1});
  screen::FileExists("");
  EXPECT_FALSE(screen::FileFound);
  screen::FileExists(dir + "/EMPTY.BBS");
  EXPECT_TRUE(screen::FileFound);
  // FileFound is still true from the call before, so this also shows that a failed lookup clears
  // the flag.
  screen::FileExists(dir + "/MISSING.BBS");
  EXPECT_FALSE(screen::FileFound);
  screen::FileExists(dir);
  EXPECT_FALSE(screen::FileFound) << "a directory is not a file";
  // Same empty file, other question: it exists for FileExists but has no data for FileHasData, for
  // which a single byte is enough.
  screen::FileHasData(dir + "/EMPTY.BBS");
  EXPECT_FALSE(screen::FileFound);
  screen::FileHasData(dir + "/ONE.BBS");
  EXPECT_TRUE(screen::FileFound);
}

// A backup, another owner's file, a read-only mount: what can be read is there.
TEST_F(DosFiles, AReadOnlyFileIsThereForAUserWhoMayNotWriteIt) {
  fixture::WriteFile(dir + "/RO.BBS", fixture::Bytes{1, 2});
  fixture::WriteFile(dir + "/EMPTYRO.BBS", fixture::Bytes{});
  fixture::WriteFile(dir + "/SECRET.BBS", fixture::Bytes{3});
  // The child runs as another user, who needs search permission on the directory to reach the
  // files. Without it every lookup would fail because of the directory, not the file's own mode.
  chmod(dir.c_str(), 0755);
  chmod((dir + "/RO.BBS").c_str(), 0444);
  chmod((dir + "/EMPTYRO.BBS").c_str(), 0444);
  // Mode 0200 gives the owner write access and everybody else nothing, so the child cannot read
  // this file.
  chmod((dir + "/SECRET.BBS").c_str(), 0200);
  // Runs one lookup in a child that gives up its privileges. The flag is handed back as the return
  // value, 1 for found and 0 for not, and arrives as result.Code.
  auto found = [&](const std::string& name, bool hasData) {
    return support::InChild(
        [&] {
          if (hasData)
            screen::FileHasData(dir + "/" + name);
          else
            screen::FileExists(dir + "/" + name);
          return screen::FileFound ? 1 : 0;
        },
        true);
  };
  struct Case {
    const char* Name;
    bool HasData;
    int Found;
  };
  // EMPTYRO.BBS is found by name but not by content, so being readable does not stand in for
  // having data. SECRET.BBS exists, yet counts as not found because it cannot be read.
  for (Case c : {Case{"RO.BBS", false, 1}, Case{"RO.BBS", true, 1}, Case{"EMPTYRO.BBS", false, 1},
                 Case{"EMPTYRO.BBS", true, 0}, Case{"SECRET.BBS", false, 0}}) {
    support::ChildResult result = found(c.Name, c.HasData);
    // Permission bits do not stop root, so the results mean nothing unless the child really
    // changed user.
    ASSERT_TRUE(result.Unprivileged) << "cannot become nobody";
    EXPECT_FALSE(result.EndedProgram) << c.Name << " ended the program with " << result.Code;
    EXPECT_EQ(result.Code, c.Found) << c.Name << (c.HasData ? " FileHasData" : " FileExists");
  }
}

// Whatever stands in a data file's place that is not a regular file counts as
// missing, is never opened in a way that waits or reads forever, and the reason
// is kept for standard error.
TEST_F(DosFiles, AFifoDeviceSocketOrDirectoryIsNoFileAndNothingWaits) {
  ASSERT_EQ(mkfifo((dir + "/FIFO.LOG").c_str(), 0644), 0);
  // Links to existing devices need no privilege to create, unlike device nodes, and they show that
  // the check looks at the target of a link. Reading /dev/zero would never reach an end.
  fs::create_symlink("/dev/zero", dir + "/ZERO.LOG");
  fs::create_symlink("/dev/tty", dir + "/TTY.LOG");
  fs::create_directories(dir + "/DIR.LOG");
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketName = dir + "/SOCK.LOG";
  // sun_path is a short fixed array, so the length is checked before the copy. The strict
  // comparison leaves room for the terminating zero that the copy includes.
  ASSERT_LT(socketName.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketName.c_str(), socketName.size() + 1);
  // Binding is what creates the socket's entry in the directory; nothing has to listen on it.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    const char* Name;
    const char* Kind;
  };
  for (Case c :
       {Case{"FIFO.LOG", "a FIFO"}, Case{"ZERO.LOG", "a device"}, Case{"TTY.LOG", "a device"},
        Case{"DIR.LOG", "a directory"}, Case{"SOCK.LOG", "a socket"}}) {
    std::string name = dir + "/" + c.Name;
    // The child has five seconds, so an open that blocks becomes a failed case and not a hung test
    // run. A return code of 1 to 5 tells which check failed.
    support::ChildResult result = support::InChild(
        [&] {
          screen::FileHasData(name);
          if (screen::FileFound) return 1;
          screen::FileExists(name);
          if (screen::FileFound) return 2;
          std::string notes = platform::TakeExitNotes();
          if (notes.find(name + " is " + c.Kind + ", not a regular file; tov did not open it") ==
              std::string::npos)
            return 3;
          // Each mode is tried because opening a FIFO can wait in either direction, for a writer
          // or for a reader. A refusal must also leave Fd negative, so the caller has no
          // descriptor to close.
          for (auto mode : {platform::OpenMode::Record, platform::OpenMode::ReadOnly,
                            platform::OpenMode::Create, platform::OpenMode::Append}) {
            platform::File file;
            if (platform::TryOpen(name, mode, file) != platform::AccessDenied) return 4;
            if (file.Fd >= 0) return 5;
          }
          return 0;
        },
        false, std::chrono::seconds(5));
    EXPECT_TRUE(support::ReturnedZero(result)) << c.Name << ": a time-out means an open waited";
  }
  // TryOpen reports the refusal to its caller, whereas Open ends the program with the same DOS
  // error, 5.
  EXPECT_EQ(
      support::ExitCodeOf([&] { platform::Open(dir + "/FIFO.LOG", platform::OpenMode::ReadOnly); }),
      5);
  close(listener);
}

TEST_F(DosFiles, TheRunTimeErrorSaysWhenAFileIsNoRegularOne) {
  ASSERT_EQ(mkfifo((dir + "/MOX.SEC").c_str(), 0644), 0);
  ::testing::internal::CaptureStderr();
  // Create mode is refused as well: a FIFO standing where an output file belongs ends the program
  // at once and does not wait for a reader.
  int code =
      support::ExitCodeOf([&] { platform::Open(dir + "/MOX.SEC", platform::OpenMode::Create); });
  std::string line = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 5);
  EXPECT_EQ(line, "tov: run-time error 5: opening " + dir +
                      "/MOX.SEC: it is a FIFO, not a regular file\n");
}

TEST_F(DosFiles, NamesMatchWithoutRegardToCase) {
  fs::create_directories(dir + "/node1");
  fixture::WriteFile(dir + "/node1/slcaller.bbs", fixture::Bytes{1});
  screen::FileHasData(dir + "/NODE1/SLCALLER.BBS");
  EXPECT_TRUE(screen::FileFound);
  EXPECT_EQ(platform::ResolveName(dir + "/NODE1/SLCALLER.BBS"), dir + "/node1/slcaller.bbs");
  EXPECT_EQ(platform::ResolveName(dir + "/NODE1/NEW.TXT"), dir + "/node1/NEW.TXT")
      << "a file to be created keeps its own name in the existing directory";
  EXPECT_EQ(screen::DirExists(dir + "/Node1/"), 0);
}

// DirExists answers with DOS codes: 0 when the directory is there, 3 for a path not found and 15
// for an invalid drive. An empty name counts as present, and a closing slash makes no difference.
TEST_F(DosFiles, DirExistsCodesAndTheCurrentDirectoryStays) {
  std::string before = CurrentDirectory();
  fs::create_directories(dir + "/BBS");
  EXPECT_EQ(screen::DirExists(dir + "/BBS"), 0);
  EXPECT_EQ(screen::DirExists(dir + "/BBS/"), 0);
  EXPECT_EQ(screen::DirExists(""), 0);
  EXPECT_EQ(screen::DirExists("/"), 0);
  EXPECT_EQ(screen::DirExists(dir + "/NOPE"), 3);
  EXPECT_EQ(screen::DirExists(dir + "/NOPE/DEEPER/"), 3);
  fixture::WriteFile(dir + "/FILE", "x");
  EXPECT_EQ(screen::DirExists(dir + "/FILE"), 3) << "a file is no directory";
  // This relies on TOV_DRIVE_Q not being set in the environment the tests run in.
  EXPECT_EQ(screen::DirExists("Q:\\BBS"), 15) << "drive Q is not mapped";
  EXPECT_EQ(CurrentDirectory(), before);
}

// The directory in TOV_DRIVE_C takes the place of "C:" and backslashes become slashes, so
// C:\BBS\NODE2 turns into <dir>/c/BBS/NODE2. The letter's case does not matter, a closing
// separator is kept, and a path without a drive passes unchanged. DriveOf only reads the letter,
// so D needs no mapping here.
TEST_F(DosFiles, DosDrivePathsMapThroughTheEnvironment) {
  fs::create_directories(dir + "/c/BBS/NODE2");
  setenv("TOV_DRIVE_C", (dir + "/c").c_str(), 1);
  EXPECT_EQ(platform::NativePath("C:\\BBS\\NODE2"), dir + "/c/BBS/NODE2");
  EXPECT_EQ(platform::NativePath("c:\\BBS\\"), dir + "/c/BBS/");
  EXPECT_EQ(screen::DirExists("C:\\BBS\\NODE2\\"), 0);
  EXPECT_EQ(screen::DirExists("C:\\"), 0);
  EXPECT_EQ(screen::DirExists("C:"), 0);
  EXPECT_EQ(screen::DirExists("C:\\NOTHERE"), 3);
  EXPECT_EQ(platform::NativePath("/srv/bbs"), "/srv/bbs");
  EXPECT_EQ(platform::DriveOf("D:\\X"), 'D');
}

// On Linux a path cut at DOS's 80 characters is the path of something else.
TEST_F(DosFiles, AddBackslashEndsAPathOnceAndNeverCutsIt) {
  // An empty path stays empty: a slash added to it would turn it into the root directory.
  EXPECT_EQ(screen::AddBackslash(""), "");
  EXPECT_EQ(screen::AddBackslash("/srv/BBS"), "/srv/BBS/");
  EXPECT_EQ(screen::AddBackslash("/srv/BBS/"), "/srv/BBS/");
  EXPECT_EQ(screen::AddBackslash("C:\\BBS\\"), "C:\\BBS\\");
  // Lengths 79, 80 and 200 lie on both sides of the DOS limit. The 80-character path has to come
  // back with 81 characters.
  std::string eighty(80, 'a');
  EXPECT_EQ(screen::AddBackslash(eighty), eighty + "/");
  EXPECT_EQ(screen::AddBackslash(std::string(79, 'a')), std::string(79, 'a') + "/");
  EXPECT_EQ(screen::AddBackslash(std::string(200, 'b')), std::string(200, 'b') + "/");
}

TEST_F(DosFiles, PathsOf200CharactersAreFoundWhole) {
  // The length is spread over two names of 100 characters because one file name may usually hold
  // no more than 255 bytes, while a whole path may be much longer.
  std::string deep = dir + "/" + std::string(100, 'x') + "/" + std::string(100, 'y');
  fs::create_directories(deep);
  fixture::WriteFile(deep + "/SLCALLER.BBS", fixture::Bytes{1});
  std::string system = screen::AddBackslash(deep);
  ASSERT_GT(system.size(), 200u);
  EXPECT_EQ(screen::DirExists(system), 0);
  screen::FileHasData(system + "SLCALLER.BBS");
  EXPECT_TRUE(screen::FileFound);
  // Longer than the system can open: not found, like any path that is not there.
  EXPECT_EQ(screen::DirExists(dir + "/" + std::string(platform::PathMaxLength + 10, 'z')), 3);
}

TEST_F(DosFiles, AnUnmappedDriveSaysWhichVariableToSet) {
  unsetenv("TOV_DRIVE_D");
  // Drains notes left from earlier, so that the comparison further down sees only the one about
  // drive D.
  platform::TakeExitNotes();
  // The result for an unmapped drive still carries the drive letter, which is how DriveVariable
  // and WithDriveHint can name the variable later.
  std::string native = platform::NativePath("D:\\BBS\\");
  EXPECT_EQ(screen::DriveVariable(native), "TOV_DRIVE_D");
  // The last argument is the width available. This message has 30 characters and the hint adds 17,
  // which makes 47 and fits in 73; the 70-character message below would grow to 87, so it gets no
  // hint.
  EXPECT_EQ(screen::WithDriveHint("D:/BBS/SLCALLER.BBS not found!", native + "SLCALLER.BBS", 73),
            "D:/BBS/SLCALLER.BBS not found! Set TOV_DRIVE_D.");
  std::string longMessage(70, 'm');
  EXPECT_EQ(screen::WithDriveHint(longMessage, native, 73), longMessage)
      << "where the hint does not fit, the message stays as it is";
  EXPECT_EQ(platform::TakeExitNotes(),
            "tov: drive D: is not mapped; set TOV_DRIVE_D to the directory that stands for it\n")
      << "one note per drive, however often it is met";
  // The counterpart: a mapped drive, or a path with no drive at all, yields no variable, no hint
  // and no note.
  setenv("TOV_DRIVE_C", dir.c_str(), 1);
  std::string mapped = platform::NativePath("C:\\BBS");
  EXPECT_EQ(screen::DriveVariable(mapped), "");
  EXPECT_EQ(screen::WithDriveHint("x not found!", mapped, 73), "x not found!");
  EXPECT_EQ(screen::WithDriveHint("x not found!", "/srv/bbs", 73), "x not found!");
  EXPECT_EQ(platform::TakeExitNotes(), "");
}

// `Text` is the raw input and `Shown` the expected output, which also labels a failure because it
// holds no raw control bytes.
struct PrintableCase {
  std::string Text;
  std::string Shown;
};

class PrintableCases : public ::testing::TestWithParam<PrintableCase> {};

// Each byte that may not reach a terminal becomes a backslash, an x and two lower-case hex digits,
// so 0x1b turns into the four characters \x1b. A backslash in the input is not doubled, so the
// output is meant for reading and cannot be reliably turned back.
TEST_P(PrintableCases, ControlBytesAreEscapedAndTextStays) {
  EXPECT_EQ(platform::Printable(GetParam().Text), GetParam().Shown) << GetParam().Shown;
}

// The explicit length 3 keeps the zero byte, which would otherwise end the string. Literals such
// as "\x9b" "2J" are split because a hex escape takes in every hex digit that follows, the 2
// included. The last two cases are an overlong form and a surrogate half: they look like UTF-8 but
// are invalid, so each of their bytes is escaped.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableCases,
    ::testing::Values(PrintableCase{"/srv/bbs/NODE1", "/srv/bbs/NODE1"},
                      PrintableCase{"C:\\BBS\\", "C:\\BBS\\"},
                      PrintableCase{"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
                      PrintableCase{"a\tb\nc\rd\x7f", "a\\x09b\\x0ac\\x0dd\\x7f"},
                      PrintableCase{std::string("x\0y", 3), "x\\x00y"},
                      // UTF-8 stays; C1 controls, in UTF-8 or raw, and broken bytes do not
                      PrintableCase{"Z\xc3\xbcrich \xe2\x94\x80 \xf0\x9f\x99\x82",
                                    "Z\xc3\xbcrich \xe2\x94\x80 \xf0\x9f\x99\x82"},
                      PrintableCase{"\xc2\x9b"
                                    "2J",
                                    "\\xc2\\x9b"
                                    "2J"},
                      PrintableCase{"\x9b"
                                    "2J",
                                    "\\x9b"
                                    "2J"},
                      PrintableCase{"\xc3", "\\xc3"},
                      PrintableCase{"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
                      PrintableCase{"\xed\xa0\x80", "\\xed\\xa0\\x80"}));

// A file name can carry terminal sequences, here one that sets the title and one that clears the
// screen. The name does not exist, so Open fails with error 2 and has to print it.
TEST_F(DosFiles, TheRunTimeErrorLineShowsControlBytesEscaped) {
  std::string name = dir + "/\x1b]0;title\x07\x1b[2J";
  ::testing::internal::CaptureStderr();
  int code = support::ExitCodeOf([&] { platform::Open(name, platform::OpenMode::ReadOnly); });
  std::string line = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 2);
  EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
  EXPECT_EQ(line.find('\x07'), std::string::npos) << line;
  EXPECT_EQ(line, "tov: run-time error 2: opening " + dir +
                      "/\\x1b]0;title\\x07\\x1b[2J: file not found\n");
}

// Ctrl-Break, SIGTERM, SIGHUP or a gone terminal must stop a search through a
// log of gigabytes: every block read looks first.
TEST_F(DosFiles, ABreakEndsTheProgramAtTheNextBlockRead) {
  // 300000 bytes are more than four blocks of 65536, so data is left after the first read and the
  // second one cannot stop merely because the file has ended.
  fixture::WriteFile(dir + "/BIG.LOG", std::string(300000, 'x'));
  platform::File file = platform::Open(dir + "/BIG.LOG", platform::OpenMode::ReadOnly);
  std::vector<char> block(64 * 1024);
  EXPECT_EQ(platform::Read(file, block.data(), block.size()), block.size());
  platform::test::RaiseBreak();
  EXPECT_EQ(support::ExitCodeOf([&] { platform::Read(file, block.data(), block.size()); }), 255);
  platform::CloseQuietly(file);

  bbs::TextReader reader;
  ASSERT_TRUE(bbs::OpenText(reader, dir + "/BIG.LOG"));
  std::string line;
  // Raised after the reader is open, so it is the line read, not the opening, that has to notice
  // the break.
  platform::test::RaiseBreak();
  EXPECT_EQ(support::ExitCodeOf([&] { bbs::ReadLine(reader, line); }), 255);
  bbs::CloseText(reader);
}

TEST_F(DosFiles, ABreakDuringARewriteRunsTheUndoStepsFirst) {
  fixture::WriteFile(dir + "/LIST", "old");
  platform::File file = platform::Open(dir + "/LIST", platform::OpenMode::Record);
  bool undone = false;
  int code = support::ExitCodeOf([&] {
    // The guard is set up before the first write, so the undo steps are in force by the time the
    // break arrives.
    platform::UndoOnFailure undo([&] {
      undone = true;
      // The file is emptied before the old text goes back. Writing the 3 old bytes over the 14 new
      // ones alone would leave "old and longer".
      platform::TruncateQuietly(file, 0);
      platform::WriteAtQuietly(file, 0, "old", 3);
    });
    platform::Write(file, "new and longer", 14);
    platform::test::RaiseBreak();
    char buffer[4];
    // The data read does not matter: this call is the point where the pending break is noticed.
    platform::Read(file, buffer, sizeof buffer);
  });
  // Closed only after the undo steps, which still write through this file, and before its content
  // is read back by name.
  platform::CloseQuietly(file);
  EXPECT_EQ(code, 255);
  EXPECT_TRUE(undone);
  EXPECT_EQ(fixture::ReadText(dir + "/LIST"), "old");
}

// Started from a directory the user may not read (sudo -u bbs from a 0700
// home): the directory checks work and the current directory stays.
TEST_F(DosFiles, DirExistsWorksFromACurrentDirectoryThatCannotBeRead) {
  std::string home = dir + "/home";
  std::string bbs = dir + "/BBS";
  fs::create_directories(home);
  fs::create_directories(bbs);
  chmod(dir.c_str(), 0755);
  chmod(home.c_str(), 0700);
  std::string before = CurrentDirectory();
  // Entered before the child starts, since the child inherits the directory but could not enter it
  // after changing user.
  ASSERT_EQ(chdir(home.c_str()), 0);
  support::ChildResult result = support::InChild(
      [&] {
        if (screen::DirExists(bbs) != 0) return 1;
        if (screen::DirExists(bbs + "/") != 0) return 2;
        if (screen::DirExists(dir + "/NOPE") != 3) return 3;
        if (screen::DirExists(bbs + "/NOPE/") != 3) return 4;
        // A directory that exists but may not be entered gives access denied, distinct from the 3
        // of a missing one.
        if (screen::DirExists(home) != platform::AccessDenied) return 5;
        char here[PATH_MAX];
        // getcwd returns a path with links resolved, so this comparison needs a temporary
        // directory that is not reached through a symbolic link.
        if (!getcwd(here, sizeof here) || std::string(here) != home) return 6;
        return 0;
      },
      true);
  // Left before the result is checked, so a failed check cannot leave the process in a directory
  // that TearDown removes.
  ASSERT_EQ(chdir(before.c_str()), 0);
  EXPECT_TRUE(support::ReturnedZero(result));
}

// The clock is set as year, month, day, hour, minute and second, while the text puts the month
// first: 1994, 3, 7 gives 03-07-94. The year 2000 must print as 00, not 100.
TEST_F(DosFiles, DateAndTimeTextsHaveTwoDigitsPerField) {
  platform::test::SetClock({1994, 3, 7, 9, 5, 0});
  EXPECT_EQ(screen::DateString(), "03-07-94");
  EXPECT_EQ(screen::TimeString(), "09:05");
  platform::test::SetClock({2000, 1, 1, 21, 40, 0});
  EXPECT_EQ(screen::DateString(), "01-01-00");
  EXPECT_EQ(screen::TimeString(), "21:40");
}

// `Date` has the month first, as DateString writes it; `Expected` has the day first and the month
// as a name. `Days` counts backwards.
struct DateCase {
  std::string Date;
  int Days;
  std::string Expected;
};

// ConsoleTest is a test fixture already, so only the parameter interface is added. TestWithParam
// would bring in a second ::testing::Test base.
class DateBeforeCases : public support::ConsoleTest,
                        public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateBeforeCases, CountsBackAndReformats) {
  const DateCase& c = GetParam();
  EXPECT_EQ(screen::DateBefore(c.Date, c.Days), c.Expected) << c.Date << " minus " << c.Days;
}

// A negative count moves nothing: 12-25-94 with -3 stays 25-Dec-94. Year 00 is a leap year, so the
// day before 03-01-00 is 29 February. Blanks and slashes are accepted. A month above 12 becomes
// December, and 00 or letters become January. A missing year counts as 00, so 05-01 less one day
// is 30-Apr-00, and an empty date starts from 1 January 00 and gives 31-Dec-99.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateBeforeCases,
    ::testing::Values(DateCase{"05-01-94", 1, "30-Apr-94"}, DateCase{"01-01-00", 1, "31-Dec-99"},
                      DateCase{"12-25-94", 0, "25-Dec-94"}, DateCase{"12-25-94", -3, "25-Dec-94"},
                      DateCase{"03-01-95", 1, "28-Feb-95"},
                      // leap years: the BBS's log has a 29 February
                      DateCase{"03-01-96", 1, "29-Feb-96"}, DateCase{"03-01-00", 1, "29-Feb-00"},
                      DateCase{"03-02-96", 2, "29-Feb-96"}, DateCase{"03-01-24", 1, "29-Feb-24"},
                      DateCase{" 7/ 4/94", 0, "04-Jul-94"},
                      // damaged dates never read outside the month tables
                      DateCase{"13-05-94", 0, "05-Dec-94"}, DateCase{"00-01-94", 1, "31-Dec-93"},
                      DateCase{"xx-01-94", 0, "01-Jan-94"}, DateCase{"99-00-94", 1, "31-Dec-94"},
                      DateCase{"05-01", 1, "30-Apr-00"}, DateCase{"", 1, "31-Dec-99"}));

// `Value` is compared only when `Valid` is true; the 0 in the rejected cases is a filler.
struct NumberCase {
  std::string Text;
  bool Valid;
  int Value;
};

class ParseNumberCases : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberCases, AcceptsWhatTheBbsAccepts) {
  // No case expects 12345, so a parse that reports success without storing a number is caught.
  // What the variable holds after a failure is deliberately left unchecked.
  int value = 12345;
  EXPECT_EQ(screen::ParseNumber(GetParam().Text, value), GetParam().Valid) << GetParam().Text;
  if (GetParam().Valid) {
    EXPECT_EQ(value, GetParam().Value) << GetParam().Text;
  }
}

// The range is that of a signed 16-bit integer: 32767 and -32768 pass, 32768 does not. Blanks are
// allowed before the number but not after it. A dollar sign starts a hex number in either case, so
// $1F is 1 * 16 + 15 = 31, and a sign or dollar with no digit behind it is rejected.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseNumberCases,
    ::testing::Values(NumberCase{"0", true, 0}, NumberCase{"  12", true, 12},
                      NumberCase{"-1", true, -1}, NumberCase{"+7", true, 7},
                      NumberCase{"$1F", true, 31}, NumberCase{"$ff", true, 255},
                      NumberCase{"32767", true, 32767}, NumberCase{"32768", false, 0},
                      NumberCase{"-32768", true, -32768}, NumberCase{"2x", false, 0},
                      NumberCase{"", false, 0}, NumberCase{"   ", false, 0},
                      NumberCase{"1 ", false, 0}, NumberCase{"-", false, 0},
                      NumberCase{"$", false, 0}, NumberCase{"$G", false, 0}));

TEST_F(DosFiles, RenameNeverReplacesAnExistingFile) {
  fixture::WriteFile(dir + "/A", "a");
  fixture::WriteFile(dir + "/B", "b");
  // A plain POSIX rename would silently replace B. Here the program ends with error 5 and both
  // files keep their content, while a free name such as C is taken normally.
  EXPECT_EQ(support::ExitCodeOf([&] { platform::RenameNoReplace(dir + "/A", dir + "/B"); }), 5);
  EXPECT_EQ(fixture::ReadText(dir + "/B"), "b");
  EXPECT_EQ(fixture::ReadText(dir + "/A"), "a");
  platform::RenameNoReplace(dir + "/A", dir + "/C");
  EXPECT_EQ(fixture::ReadText(dir + "/C"), "a");
  EXPECT_FALSE(fs::exists(dir + "/A"));
}

TEST_F(DosFiles, UnexpectedFailuresEndWithTheirDosErrorNumber) {
  // Record mode does not create a missing file; it fails with 2, file not found.
  EXPECT_EQ(support::ExitCodeOf([&] { platform::Open(dir + "/GONE", platform::OpenMode::Record); }),
            2);
  EXPECT_EQ(support::ExitCodeOf([&] { platform::DeleteFile(dir + "/GONE"); }), 2);
  fixture::WriteFile(dir + "/SHORT", "abc");
  platform::File file = platform::Open(dir + "/SHORT", platform::OpenMode::Record);
  char buffer[10];
  // The file holds 3 bytes and 10 are asked for. ReadExact treats a short read as a failure, with
  // run-time error 100.
  EXPECT_EQ(support::ExitCodeOf([&] { platform::ReadExact(file, buffer, sizeof buffer); }), 100);
  platform::CloseQuietly(file);
}

TEST_F(DosFiles, FindProgramLooksInTheCurrentDirectoryThenPath) {
  std::string here = CurrentDirectory();
  fs::create_directories(dir + "/cwd");
  fs::create_directories(dir + "/bin1");
  fs::create_directories(dir + "/bin2/MOX.EXE");  // a directory of that name is no program
  fixture::WriteFile(dir + "/bin1/mox.exe", "#!/bin/sh\n");
  chmod((dir + "/bin1/mox.exe").c_str(), 0755);
  const char* oldPath = std::getenv("PATH");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string savedPath = oldPath ? oldPath : "";
  ASSERT_EQ(chdir((dir + "/cwd").c_str()), 0);
  // bin2 comes first, so the search has to pass over the directory named MOX.EXE and go on to
  // bin1. The closing slash of bin1/ must not be doubled in the result, and mox.exe has to match
  // without regard to case.
  setenv("PATH", (dir + "/bin2:" + dir + "/bin1/").c_str(), 1);
  EXPECT_EQ(platform::FindProgram("MOX.EXE"), dir + "/bin1/mox.exe");
  fixture::WriteFile(dir + "/cwd/MOX.EXE", "#!/bin/sh\n");
  chmod((dir + "/cwd/MOX.EXE").c_str(), 0755);
  // The current directory wins over PATH, as in DOS. The result keeps the "./" so that it is a
  // path and not a bare name that would be searched for again.
  EXPECT_EQ(platform::FindProgram("MOX.EXE"), "./MOX.EXE");
  fs::remove(dir + "/cwd/MOX.EXE");
  // With the local copy gone and PATH empty there is nowhere left to look, and the answer is an
  // empty string.
  setenv("PATH", "", 1);
  EXPECT_EQ(platform::FindProgram("MOX.EXE"), "");
  setenv("PATH", savedPath.c_str(), 1);
  ASSERT_EQ(chdir(here.c_str()), 0);
}

}  // namespace
