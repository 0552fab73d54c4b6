#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "fixture/writer.hpp"
#include "platform/files.hpp"
#include "platform/headless.hpp"
#include "screen/dos_files.hpp"
#include "screen/text_file.hpp"
#include "support/screen_test.hpp"

namespace {

namespace fs = std::filesystem;

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

class DosFiles : public support::ConsoleTest {
 protected:
  void SetUp() override {
    support::ConsoleTest::SetUp();
    dir = fixture::TempDirectory("dosfiles");
  }
  void TearDown() override {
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
  screen::FileExists(dir + "/MISSING.BBS");
  EXPECT_FALSE(screen::FileFound);
  screen::FileExists(dir);
  EXPECT_FALSE(screen::FileFound) << "a directory is not a file";
  screen::FileHasData(dir + "/EMPTY.BBS");
  EXPECT_FALSE(screen::FileFound);
  screen::FileHasData(dir + "/ONE.BBS");
  EXPECT_TRUE(screen::FileFound);
}

TEST_F(DosFiles, ReadOnlyFileCountsAsMissing) {
  if (geteuid() == 0) GTEST_SKIP() << "root can open any file for writing";
  fixture::WriteFile(dir + "/RO.BBS", fixture::Bytes{1, 2});
  chmod((dir + "/RO.BBS").c_str(), 0444);
  screen::FileExists(dir + "/RO.BBS");
  EXPECT_FALSE(screen::FileFound);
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
  EXPECT_EQ(screen::DirExists("Q:\\BBS"), 15) << "drive Q is not mapped";
  EXPECT_EQ(CurrentDirectory(), before);
}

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

TEST_F(DosFiles, AddBackslashEndsAPathOnceAndKeepsItWithin80) {
  EXPECT_EQ(screen::AddBackslash(""), "");
  EXPECT_EQ(screen::AddBackslash("/srv/BBS"), "/srv/BBS/");
  EXPECT_EQ(screen::AddBackslash("/srv/BBS/"), "/srv/BBS/");
  std::string eighty(80, 'a');
  EXPECT_EQ(screen::AddBackslash(eighty), eighty);
  EXPECT_EQ(screen::AddBackslash(std::string(79, 'a')), std::string(79, 'a') + "/");
  EXPECT_EQ(screen::AddBackslash(std::string(100, 'b')), std::string(80, 'b'));
}

TEST_F(DosFiles, DateAndTimeTextsHaveTwoDigitsPerField) {
  platform::test::SetClock({1994, 3, 7, 9, 5, 0});
  EXPECT_EQ(screen::DateString(), "03-07-94");
  EXPECT_EQ(screen::TimeString(), "09:05");
  platform::test::SetClock({2000, 1, 1, 21, 40, 0});
  EXPECT_EQ(screen::DateString(), "01-01-00");
  EXPECT_EQ(screen::TimeString(), "21:40");
}

struct DateCase {
  std::string Date;
  int Days;
  std::string Expected;
};

class DateBeforeCases : public support::ConsoleTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateBeforeCases, CountsBackAndReformats) {
  const DateCase& c = GetParam();
  EXPECT_EQ(screen::DateBefore(c.Date, c.Days), c.Expected) << c.Date << " minus " << c.Days;
}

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

struct NumberCase {
  std::string Text;
  bool Valid;
  int Value;
};

class ParseNumberCases : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberCases, AcceptsWhatTheBbsAccepts) {
  int value = 12345;
  EXPECT_EQ(screen::ParseNumber(GetParam().Text, value), GetParam().Valid) << GetParam().Text;
  if (GetParam().Valid) {
    EXPECT_EQ(value, GetParam().Value) << GetParam().Text;
  }
}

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

TEST_F(DosFiles, TextLinesEndAtEveryDosLineEndAndTheTextAtByte26) {
  std::string long_line(300, 'L');
  fixture::WriteFile(dir + "/T.TXT", "one\r\ntwo\nthree\rfour\r\n\r\n" + long_line + "\nlast" +
                                         std::string("\x1a") + "hidden\r\n");
  screen::TextReader reader;
  screen::OpenText(reader, dir + "/t.txt");
  std::vector<std::string> lines;
  std::string line;
  while (screen::ReadLine(reader, line)) lines.push_back(line);
  screen::CloseText(reader);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "two");
  EXPECT_EQ(lines[2], "three");
  EXPECT_EQ(lines[3], "four");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], std::string(255, 'L'));
  EXPECT_EQ(lines[6], "last");
}

TEST_F(DosFiles, RenameNeverReplacesAnExistingFile) {
  fixture::WriteFile(dir + "/A", "a");
  fixture::WriteFile(dir + "/B", "b");
  EXPECT_EQ(support::ExitCodeOf([&] { platform::RenameNoReplace(dir + "/A", dir + "/B"); }), 5);
  EXPECT_EQ(fixture::ReadText(dir + "/B"), "b");
  EXPECT_EQ(fixture::ReadText(dir + "/A"), "a");
  platform::RenameNoReplace(dir + "/A", dir + "/C");
  EXPECT_EQ(fixture::ReadText(dir + "/C"), "a");
  EXPECT_FALSE(fs::exists(dir + "/A"));
}

TEST_F(DosFiles, UnexpectedFailuresEndWithTheirDosErrorNumber) {
  EXPECT_EQ(support::ExitCodeOf([&] { platform::Open(dir + "/GONE", platform::OpenMode::Record); }), 2);
  EXPECT_EQ(support::ExitCodeOf([&] { platform::DeleteFile(dir + "/GONE"); }), 2);
  fixture::WriteFile(dir + "/SHORT", "abc");
  platform::File file = platform::Open(dir + "/SHORT", platform::OpenMode::Record);
  char buffer[10];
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
  std::string savedPath = oldPath ? oldPath : "";
  ASSERT_EQ(chdir((dir + "/cwd").c_str()), 0);
  setenv("PATH", (dir + "/bin2:" + dir + "/bin1/").c_str(), 1);
  EXPECT_EQ(platform::FindProgram("MOX.EXE"), dir + "/bin1/mox.exe");
  fixture::WriteFile(dir + "/cwd/MOX.EXE", "#!/bin/sh\n");
  chmod((dir + "/cwd/MOX.EXE").c_str(), 0755);
  EXPECT_EQ(platform::FindProgram("MOX.EXE"), "./MOX.EXE");
  fs::remove(dir + "/cwd/MOX.EXE");
  setenv("PATH", "", 1);
  EXPECT_EQ(platform::FindProgram("MOX.EXE"), "");
  setenv("PATH", savedPath.c_str(), 1);
  ASSERT_EQ(chdir(here.c_str()), 0);
}

}  // namespace
