#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fixture/writer.hpp"
#include "platform/headless.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/toolkit.hpp"
#include "shell/startup.hpp"
#include "support/screen_test.hpp"

namespace {

namespace fs = std::filesystem;
using support::RowsAre;

class StartUpTest : public support::ConsoleTest {
 protected:
  void SetUp() override {
    support::ConsoleTest::SetUp();
    dir = fixture::TempDirectory("startup");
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
    for (auto& a : arguments) pointers.push_back(a.data());
    shell::ArgumentCount = static_cast<int>(pointers.size());
    shell::Arguments = pointers.data();
    shell::StartUp();
  }
  std::string dir;
  std::vector<std::string> arguments;
  std::vector<char*> pointers;
};

TEST_F(StartUpTest, TheEnvironmentWinsOverTheParameter) {
  fs::create_directories(dir + "/env");
  fs::create_directories(dir + "/param");
  setenv("TARN", (dir + "/env").c_str(), 1);
  Run({dir + "/param"});
  EXPECT_EQ(shell::SystemDirectory, dir + "/env/");
}

TEST_F(StartUpTest, WithAndWithoutTrailingSeparatorGiveTheSameDirectory) {
  fs::create_directories(dir + "/BBS");
  Run({dir + "/BBS/"});
  EXPECT_EQ(shell::SystemDirectory, dir + "/BBS/");
  Run({dir + "/BBS"});
  EXPECT_EQ(shell::SystemDirectory, dir + "/BBS/");
  EXPECT_TRUE(RowsAre(1, {"TOV thanks You for choosing it."}));
}

TEST_F(StartUpTest, NoDirectoryAtAllMeansTheCurrentOne) {
  Run({});
  EXPECT_EQ(shell::SystemDirectory, "");
  EXPECT_FALSE(shell::MultiNode);
}

TEST_F(StartUpTest, AnEmptyTovCfgStillMakesAMultiNodeBbs) {
  fixture::WriteFile(dir + "/TOV.CFG", "");
  Run({dir});
  EXPECT_TRUE(shell::MultiNode);
  EXPECT_TRUE(screen::ColourMode);
  EXPECT_EQ(screen::MonthNames[2], "Feb");
  EXPECT_NE(screen::ScreenSlot[1], nullptr);
  EXPECT_NE(screen::ScreenSlot[2], nullptr);
}

TEST_F(StartUpTest, AMissingSystemDirectoryIsShownThenTheBannerEndsTheProgram) {
  bool boxSeen = false;
  platform::test::OnIdle([&] {
    boxSeen = RowsAre(12, {"Tarnwick directory does NOT exist."}, 23);
    platform::test::PushKey(' ');
  });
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

TEST_F(StartUpTest, ALongDirectoryIsCutTo80Characters) {
  std::string longName = dir + "/" + std::string(120, 'd');
  fs::create_directories(longName.substr(0, 80));
  Run({longName});
  EXPECT_EQ(shell::SystemDirectory, longName.substr(0, 80));
}

}  // namespace
