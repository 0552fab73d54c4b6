// The user editor link on a real terminal: Alt-U on MOX.SEC, Space and Backspace
// starting a stand-in MOX.EXE, and the screen coming back as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/callers.hpp"
#include "fixture/users.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;

// Shell metacharacters in a caller's name must reach the editor as plain text.
const std::string TrickyName = "Eve $(touch PWNED) `touch P2`;x";

// A one-node BBS with two callers (the tricky one on top), their user records,
// and a stand-in MOX.EXE on PATH that writes down what it was given.
class EditorEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fs::canonical(fixture::TempDirectory("editor-e2e")).string();
    Bbs = Root + "/BBS/";
    Work = Root + "/work";
    fs::create_directories(Work);
    std::vector<fixture::CallerSpec> callers(2);
    std::vector<fixture::UserSpec> users(2);
    callers[0].Name = users[0].UserName = "Night Owl";
    callers[1].Name = users[1].UserName = TrickyName;
    callers[0].Speed = 2400;
    callers[1].Speed = 9600;
    fixture::WriteFile(Bbs + "SLCALLER.BBS", fixture::CallerFileBytes(callers));
    fixture::WriteFile(Bbs + "USERS.BBS", fixture::UserFileBytes(users));
    fixture::WriteFile(Bbs + "CONFIG.BBS", fixture::ConfigBytes(10, "The Sysop", "Test BBS"));
    const std::string standIn = Root + "/bin/MOX.EXE";
    fixture::WriteFile(standIn,
                       "#!/bin/sh\n"
                       "printf '%s\\n' \"$#\" \"$@\" > '" +
                           Root +
                           "/arguments'\n"
                           "printf 'STAND-IN GOT [%s]\\r\\nPress Enter\\r\\n' \"$1\"\n"
                           "read answer\n");
    fs::permissions(standIn, fs::perms::owner_all);
  }
  void TearDown() override {
    if (Session) e2e::Finish(Session);
    fs::remove_all(Root);
  }

  void StartTov() {
    e2e::Options options;
    options.Env["TARN"] = Bbs;
    options.Env["PATH"] = Root + "/bin:/usr/bin:/bin";
    options.WorkingDirectory = Work;
    Session = e2e::Start(options);
    ASSERT_TRUE(e2e::WaitForText(Session, "LogOff")) << e2e::ScreenText(Session);
    e2e::WaitQuiet(Session);
  }

  // What the stand-in was given: the argument count, then each argument.
  std::vector<std::string> StandInArguments() const {
    std::istringstream in(fixture::ReadText(Root + "/arguments"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Runs the stand-in through the keys, answers it with Enter, and checks that
  // tov's screen comes back cell for cell.
  void RunStandIn(const std::string& keys, const std::string& argument) {
    const std::vector<e2e::Cell> before = e2e::Snapshot(Session);
    e2e::Send(Session, keys);
    ASSERT_TRUE(e2e::WaitForText(Session, "STAND-IN GOT [" + argument + "]"))
        << e2e::ScreenText(Session);
    e2e::Send(Session, "\r");
    ASSERT_TRUE(e2e::WaitForText(Session, "Tarnwick Last Caller Utility"))
        << e2e::ScreenText(Session);
    e2e::WaitQuiet(Session);
    EXPECT_TRUE(e2e::SameCells(before, e2e::Snapshot(Session))) << e2e::ScreenText(Session);
    EXPECT_EQ(StandInArguments(), (std::vector<std::string>{"1", argument}));
  }

  std::string Root, Bbs, Work;
  e2e::Session* Session = nullptr;
};

TEST_F(EditorEndToEnd, SpaceInTheUserViewHandsTheNameToTheEditorAsItStands) {
  StartTov();
  e2e::Send(Session, "\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "User's Name")) << e2e::ScreenText(Session);
  e2e::WaitQuiet(Session);
  RunStandIn(" ", "-U" + TrickyName);
  EXPECT_FALSE(fs::exists(Work + "/PWNED"));
  EXPECT_FALSE(fs::exists(Work + "/P2"));
  EXPECT_FALSE(fs::exists(Root + "/bin/PWNED"));
}

TEST_F(EditorEndToEnd, BackspaceAsksForTheLevelAndStartsTheEditorWithIt) {
  StartTov();
  const std::vector<e2e::Cell> before = e2e::Snapshot(Session);
  e2e::Send(Session, "\x7f");
  ASSERT_TRUE(e2e::WaitForText(Session, "MOX.SEC does NOT exist!")) << e2e::ScreenText(Session);
  e2e::WaitQuiet(Session);
  // Esc gives the level 0, not above the new users' 10: without MOX.SEC nothing starts.
  e2e::Send(Session, "\x1b");
  e2e::WaitQuiet(Session);
  EXPECT_TRUE(e2e::SameCells(before, e2e::Snapshot(Session))) << e2e::ScreenText(Session);
  EXPECT_FALSE(fs::exists(Root + "/arguments"));

  RunStandIn(
      "\x7f"
      "20\r",
      "-S20");
}

TEST_F(EditorEndToEnd, AltUAddsTheSelectedCallerToMoxSecAndTakesThemOffAgain) {
  StartTov();
  const std::string list = Bbs + "MOX.SEC";
  e2e::Send(Session, "\x1bu");
  ASSERT_TRUE(e2e::WaitForText(Session, "Add user to MOX.SEC? (y/N)")) << e2e::ScreenText(Session);
  e2e::Send(Session, "y");
  e2e::WaitQuiet(Session);
  EXPECT_EQ(fixture::ReadText(list), "EVE $(TOUCH PWNED) `TOUCH P2`;X\r\n");

  e2e::Send(Session, "\x1bu");
  ASSERT_TRUE(e2e::WaitForText(Session, "Remove user from MOX.SEC? (y/N)"))
      << e2e::ScreenText(Session);
  e2e::Send(Session, "y");
  e2e::WaitQuiet(Session);
  EXPECT_TRUE(fs::exists(list));
  EXPECT_EQ(fixture::ReadText(list), "");
  EXPECT_FALSE(fs::exists(Bbs + "Mox.$$$"));
}

// Ctrl-C while the editor runs is the editor's: it ends the stand-in, and tov
// goes on with its screen as it was.
TEST_F(EditorEndToEnd, CtrlCWhileTheEditorRunsEndsTheEditorOnly) {
  StartTov();
  const std::vector<e2e::Cell> before = e2e::Snapshot(Session);
  e2e::Send(Session,
            "\x7f"
            "20\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "STAND-IN GOT [-S20]")) << e2e::ScreenText(Session);
  e2e::Send(Session, "\x03");
  ASSERT_TRUE(e2e::WaitForText(Session, "Tarnwick Last Caller Utility"))
      << e2e::ScreenText(Session);
  e2e::WaitQuiet(Session);
  EXPECT_NE(e2e::ProcessId(Session), 0);
  EXPECT_TRUE(e2e::SameCells(before, e2e::Snapshot(Session))) << e2e::ScreenText(Session);
  e2e::Send(Session, "\x1b");  // and tov still answers its keys
  EXPECT_TRUE(e2e::WaitForText(Session, "Quit?")) << e2e::ScreenText(Session);
}

// A MOX.EXE that is there but cannot be run says why, instead of passing for a
// run of the editor; the screen comes back after a key.
TEST_F(EditorEndToEnd, AnEditorThatCannotBeRunSaysWhy) {
  fixture::WriteFile(Root + "/bin/MOX.EXE", "#!/nonexistent/interpreter\n");
  StartTov();
  const std::vector<e2e::Cell> before = e2e::Snapshot(Session);
  e2e::Send(Session,
            "\x7f"
            "20\r");
  ASSERT_TRUE(e2e::WaitForText(
      Session, "Mox could not be started: the program or its interpreter is missing"))
      << e2e::ScreenText(Session);
  e2e::WaitQuiet(Session);
  EXPECT_NE(e2e::Row(Session, 1).find("Please wait - loading Mox..."), std::string::npos)
      << e2e::ScreenText(Session);
  e2e::Send(Session, "\r");
  e2e::WaitQuiet(Session);
  EXPECT_TRUE(e2e::SameCells(before, e2e::Snapshot(Session))) << e2e::ScreenText(Session);
}

// The demo BBS as a sysop tries it: node 1, the error log declined, the top
// caller's user view, Space. The demo's stand-in shows what it was handed.
class EditorDemo : public e2e::DemoTest {
 protected:
  EditorDemo() : DemoTest("editor-demo") {}
};

TEST_F(EditorDemo, TheStandInGetsTheCallersNameAndTheScreenComesBack) {
  e2e::Options options;
  options.Env["TARN"] = Root + "/BBS";
  options.Env["PATH"] = Root + "/bin:/usr/bin:/bin";
  options.WorkingDirectory = Root;
  Session = e2e::Start(options);

  ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:"))
      << e2e::ScreenText(Session);
  e2e::Send(Session, "1\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << e2e::ScreenText(Session);
  e2e::Send(Session, "\x1b");
  ASSERT_TRUE(e2e::WaitForText(Session, "Juniper Ashdown")) << e2e::ScreenText(Session);
  e2e::Send(Session, "\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "User's Name")) << e2e::ScreenText(Session);
  e2e::WaitQuiet(Session);
  const std::vector<e2e::Cell> before = e2e::Snapshot(Session);

  e2e::Send(Session, " ");
  ASSERT_TRUE(e2e::WaitForText(Session, "The argument it received:")) << e2e::ScreenText(Session);
  e2e::WaitQuiet(Session);
  EXPECT_NE(e2e::ScreenText(Session).find("\n-UJuniper Ashdown" + std::string(63, ' ') + "\n"),
            std::string::npos)
      << e2e::ScreenText(Session);
  e2e::Send(Session, "\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "User's Name")) << e2e::ScreenText(Session);
  e2e::WaitQuiet(Session);
  EXPECT_TRUE(e2e::SameCells(before, e2e::Snapshot(Session))) << e2e::ScreenText(Session);
}

}  // namespace
