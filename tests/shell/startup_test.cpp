/*
 * Runs shell::StartUp with chosen arguments, environment and files on a headless console, then
 * checks the globals and the screen it leaves. Each test gets its own temporary directory and an
 * unset TARN, and calls Run, which hands over the argument list through shell::ArgumentCount and
 * shell::Arguments. A run that ends the program or needs another user's rights goes through
 * ExitCodeOf or InChild, so the test itself carries on.
 */
#include "shell/startup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "bbs/state.hpp"
#include "fixture/writer.hpp"
#include "platform/files.hpp"
#include "platform/headless.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/toolkit.hpp"
#include "support/in_child.hpp"
#include "support/screen_test.hpp"

namespace {

namespace fs = std::filesystem;
using support::RowsAre;

class StartUpTest : public support::ConsoleTest {
 protected:
  void SetUp() override {
    support::ConsoleTest::SetUp();
    dir = fixture::TempDirectory("startup");
    // A TARN inherited from the surrounding environment would win over the parameter that tests
    // pass.
    unsetenv("TARN");
  }
  void TearDown() override {
    unsetenv("TARN");
    fs::remove_all(dir);
  }
  void Run(std::vector<std::string> args) {
    arguments = {"tov"};
    for (auto& a : args) arguments.push_back(a);
    pointers.clear();
    // Pointers are taken once the list is complete, as a later push_back could move the strings.
    // Run({dir}) gives a count of 2, program name included.
    for (auto& a : arguments) pointers.push_back(a.data());
    shell::ArgumentCount = static_cast<int>(pointers.size());
    shell::Arguments = pointers.data();
    shell::StartUp();
  }
  std::string dir;
  // Kept as members because shell::Arguments still points into them after Run returns.
  std::vector<std::string> arguments;
  std::vector<char*> pointers;
};

TEST_F(StartUpTest, TheEnvironmentWinsOverTheParameter) {
  fs::create_directories(dir + "/env");
  fs::create_directories(dir + "/param");
  // Both directories exist, so only precedence can decide between them.
  setenv("TARN", (dir + "/env").c_str(), 1);
  Run({dir + "/param"});
  EXPECT_EQ(bbs::SystemDirectory, dir + "/env/");
}

TEST_F(StartUpTest, WithAndWithoutTrailingSeparatorGiveTheSameDirectory) {
  fs::create_directories(dir + "/BBS");
  Run({dir + "/BBS/"});
  EXPECT_EQ(bbs::SystemDirectory, dir + "/BBS/");
  Run({dir + "/BBS"});
  EXPECT_EQ(bbs::SystemDirectory, dir + "/BBS/");
  EXPECT_TRUE(RowsAre(1, {"TOV thanks You for choosing it."}));
}

TEST_F(StartUpTest, NoDirectoryAtAllMeansTheCurrentOne) {
  Run({});
  EXPECT_EQ(bbs::SystemDirectory, "");
  EXPECT_FALSE(bbs::MultiNode);
}

TEST_F(StartUpTest, AnEmptyTovCfgStillMakesAMultiNodeBbs) {
  fixture::WriteFile(dir + "/TOV.CFG", "");
  Run({dir});
  EXPECT_TRUE(bbs::MultiNode);
  EXPECT_TRUE(screen::ColourMode);
  EXPECT_EQ(screen::MonthNames[2], "Feb");
  EXPECT_NE(screen::ScreenSlot[1], nullptr);
  EXPECT_NE(screen::ScreenSlot[2], nullptr);
}

TEST_F(StartUpTest, AMissingSystemDirectoryIsShownThenTheBannerEndsTheProgram) {
  bool boxSeen = false;
  // The idle hook looks at the screen while the box is up, then supplies the key that lets StartUp
  // go on.
  platform::test::OnIdle([&] {
    boxSeen = RowsAre(12, {"Tarnwick directory does NOT exist."}, 23);
    platform::test::PushKey(' ');
  });
  // ExitCodeOf gives -1 if StartUp returns, so 0 means the program really ended.
  int code = support::ExitCodeOf([&] { Run({dir + "/NOPE"}); });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(boxSeen);
  EXPECT_TRUE(RowsAre(1, {"TOV - Tarnwick Last Caller Utility version 1.20.", shell::CopyrightLine,
                          std::string(80, ' ')}));
  EXPECT_EQ(platform::test::AttrAt(1, 1), 15);
  EXPECT_EQ(platform::test::AttrAt(1, 2), 7);
  EXPECT_EQ(platform::test::CursorRow(), 3);
  EXPECT_EQ(platform::test::CursorColumn(), 1);
  EXPECT_EQ(platform::test::CursorShape(), 2);
}

// On Linux a path cut at DOS's 80 characters names another directory: the
// parameter and TARN are taken whole, and TOV.CFG is found in them.
TEST_F(StartUpTest, ASystemDirectoryOf200CharactersIsTakenWhole) {
  std::string longName = dir + "/" + std::string(100, 'd') + "/" + std::string(100, 'e');
  fs::create_directories(longName);
  fixture::WriteFile(longName + "/TOV.CFG", "");
  Run({longName});
  EXPECT_EQ(bbs::SystemDirectory, longName + "/");
  EXPECT_TRUE(bbs::MultiNode);
  // With no argument in the second run, the path can only come from TARN.
  setenv("TARN", longName.c_str(), 1);
  Run({});
  EXPECT_EQ(bbs::SystemDirectory, longName + "/");
  EXPECT_TRUE(bbs::MultiNode);
}

// A TOV.CFG that can be read is there, whoever may write it.
TEST_F(StartUpTest, AReadOnlyNodeListStillMakesAMultiNodeBbs) {
  fixture::WriteFile(dir + "/TOV.CFG", fixture::DosText({dir}));
  chmod((dir + "/TOV.CFG").c_str(), 0444);
  // Other users need search permission on the directory to reach the file.
  chmod(dir.c_str(), 0755);
  // Globals set in the child are lost to this process, so the body returns MultiNode as its code.
  support::ChildResult result = support::InChild(
      [&] {
        Run({dir});
        return bbs::MultiNode ? 1 : 0;
      },
      true);
  ASSERT_TRUE(result.Unprivileged) << "cannot become nobody";
  EXPECT_FALSE(result.EndedProgram);
  EXPECT_EQ(result.Code, 1);
}

TEST_F(StartUpTest, AFifoOrADeviceAsTheNodeListMakesASingleNodeBbs) {
  // Opening a FIFO for reading normally waits for a writer, and /dev/zero never reaches an end.
  for (bool fifo : {true, false}) {
    // The second round must clear the FIFO first, since create_symlink fails on a name already
    // taken.
    fs::remove(dir + "/TOV.CFG");
    if (fifo)
      ASSERT_EQ(mkfifo((dir + "/TOV.CFG").c_str(), 0644), 0);
    else
      fs::create_symlink("/dev/zero", dir + "/TOV.CFG");
    platform::TakeExitNotes();
    Run({dir});
    EXPECT_FALSE(bbs::MultiNode) << (fifo ? "FIFO" : "/dev/zero");
    EXPECT_NE(platform::TakeExitNotes().find(dir + "/TOV.CFG is a"), std::string::npos)
        << "standard error will say why";
  }
}

}  // namespace
