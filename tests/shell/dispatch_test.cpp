// The keys that hand the selected caller to the other parts of the program: what
// each one is given, seen on the screen or in the files those parts use.
#include <cstdlib>
#include <filesystem>

#include "fixture/users.hpp"
#include "platform/files.hpp"
#include "platform/headless.hpp"
#include "screen/toolkit.hpp"
#include "shell/bbs_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using platform::test::PushKey;
using platform::test::PushKeys;
using platform::test::ScriptExhausted;
using shell_test::BbsTest;
using shell_test::Named;
using support::RowsAre;

// File order; the top row is "Night Owls" with date 03-14-94, 10:04 to 10:54.
const std::vector<std::string> Names = {"Eve Evans", "Dan Dobbs", "Cat Crane", "Bob Brown",
                                        "Night Owls"};

// Runs each key test twice, once through the list's key table and once through the user view's,
// since both must hand over the same caller.
class Dispatch : public BbsTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    BbsTest::SetUp();
    fixture::WriteFile(Root + "/SLCALLER.BBS", fixture::CallerFileBytes(Named(Names)));
    fixture::UserSpec owl;
    owl.UserName = "Night Owls";
    fixture::WriteFile(Root + "/USERS.BBS", fixture::UserFileBytes({owl}));
    // PrepareNode comes first: it sets the node directory that the caller file is loaded from and
    // puts the selection on row 1, "Night Owls", the one user in USERS.BBS.
    shell::PrepareNode();
    callers::LoadCallers();
    callers::DrawCallerScreen();
  }

  // The list state, or the user view of the top caller when the parameter is false.
  bool ListState() const { return GetParam(); }
  void Key(int key) {
    if (ListState()) {
      shell::ListStateKey(key);
    } else {
      // The view's keys are meant for a user on display, so the record of the selected row is
      // shown before the key is handed over.
      users::ShowUserRecord(callers::SelectedRow);
      shell::UserViewKey(key);
    }
  }
};

INSTANTIATE_TEST_SUITE_P(States, Dispatch, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& state) {
                           // Becomes the end of the test name, so a failure reads List or UserView
                           // instead of an index.
                           return state.param ? "List" : "UserView";
                         });

TEST_P(Dispatch, TheSystemLogKeysPassDateTimesAndName) {
  for (int key : {int(screen::KeyF10), int(screen::KeyShiftF1), int(screen::KeyCtrlF1),
                  int(screen::KeyAltF1)}) {
    // What the key opens waits for input, and the empty script ends that wait with its text still
    // on the screen.
    EXPECT_THROW(Key(key), ScriptExhausted) << "key " << key;
    EXPECT_TRUE(ScreenHolds(" From 10:04 to 10:54 in 03-14-94 the caller was Night Owls "))
        << "key " << key << "\n"
        << platform::test::ScreenText();
    // Wipes the result of this key; otherwise the text it left could satisfy the check for the
    // next one.
    callers::DrawCallerScreen();
  }
}

TEST_P(Dispatch, TheAnswerKeysPassTheirModeAndTheName) {
  // Only the second layout: mode 1 finds nothing, mode 2 the block.
  WriteSystemFile("NEWUSER.ASW", fixture::DosText({"User: Night Owls", "Q1 Likes the dark"}));
  for (int key : {int(screen::KeyF9), int(screen::KeyShiftF2), int(screen::KeyCtrlF2),
                  int(screen::KeyAltF2)}) {
    EXPECT_THROW(Key(key), ScriptExhausted) << "key " << key;
    EXPECT_TRUE(ScreenHolds("User not in NEWUSER.ASW!")) << "key " << key;
    callers::DrawCallerScreen();
  }
  // Same file, other mode: these four keys find the block that the four above reported as missing.
  for (int key : {int(screen::KeyF8), int(screen::KeyShiftF3), int(screen::KeyCtrlF3),
                  int(screen::KeyAltF3)}) {
    EXPECT_THROW(Key(key), ScriptExhausted) << "key " << key;
    EXPECT_TRUE(ScreenHolds("Q1 Likes the dark")) << "key " << key << "\n"
                                                  << platform::test::ScreenText();
    callers::DrawCallerScreen();
  }
}

TEST_P(Dispatch, AltUPutsTheNameOnTheUpdateList) {
  // Answers the question that Alt-U asks. The name is then stored in capitals with a DOS line end.
  PushKey('y');
  Key(screen::KeyAltU);
  EXPECT_EQ(fixture::ReadText(Root + "/MOX.SEC"), "NIGHT OWLS\r\n");
}

TEST_P(Dispatch, BackspaceAsksForTheNewUsersLevel) {
  EXPECT_THROW(Key(screen::KeyBackspace), ScriptExhausted);
  EXPECT_TRUE(ScreenHolds("Raise new users' security levels TO"));
}

// Drives whole passes through RunCallerList, so SetUp writes the caller file and loads nothing.
// Whether the selected caller is found depends on the names a test gives to Users.
class UserView : public BbsTest {
 protected:
  void SetUp() override {
    BbsTest::SetUp();
    fixture::WriteFile(Root + "/SLCALLER.BBS", fixture::CallerFileBytes(Named(Names)));
  }
  void Users(const std::vector<std::string>& names) const {
    std::vector<fixture::UserSpec> users;
    for (const auto& name : names) {
      fixture::UserSpec user;
      user.UserName = name;
      users.push_back(user);
    }
    fixture::WriteFile(Root + "/USERS.BBS", fixture::UserFileBytes(users));
  }
};

TEST_F(UserView, SpaceStartsTheEditorForTheCaller) {
  Users({"Night Owls"});
  std::string bin = Root + "/bin";
  fs::create_directories(bin);
  // A stub that just has to exist and be executable. With PATH reduced to this directory, nothing
  // installed on the machine can be found in its place.
  fixture::WriteFile(bin + "/MOX.EXE", std::string("#!/bin/sh\n"));
  fs::permissions(bin + "/MOX.EXE", fs::perms::owner_all);
  std::string path = platform::Environment("PATH");
  setenv("PATH", bin.c_str(), 1);
  // Enter opens the view, Space starts the editor, the second Enter returns to the list, and Esc
  // with y quits.
  PushKeys({screen::KeyEnter, screen::KeySpace, screen::KeyEnter, screen::KeyEsc, 'y'});
  shell::RunCallerList();
  // The environment belongs to the whole process, so PATH is put back before an assertion can
  // leave the test.
  setenv("PATH", path.c_str(), 1);
  // ASSERT, not EXPECT: the next line indexes the first call and must not run on an empty list.
  ASSERT_EQ(platform::test::ChildCalls().size(), 1u);
  // The blank in the name stays inside a single argument.
  EXPECT_EQ(platform::test::ChildCalls()[0].Argument, "-UNight Owls");
}

TEST_F(UserView, ACallerNotInTheUserBaseIsReported) {
  Users({"Someone Else"});
  PushKey(screen::KeyEnter);
  EXPECT_THROW(shell::RunCallerList(), ScriptExhausted);
  EXPECT_TRUE(ScreenHolds("Sorry, this user doesn't belong anymore to your user base."));

  // Dismissed: the list goes on, and the next Enter tries again.
  support::FreshConsole();
  // The blank dismisses the first message; the second Enter has to bring it up anew.
  PushKeys({screen::KeyEnter, ' ', screen::KeyEnter});
  EXPECT_THROW(shell::RunCallerList(), ScriptExhausted);
  EXPECT_FALSE(users::UserNotFound);
  EXPECT_TRUE(ScreenHolds("Sorry, this user doesn't belong anymore to your user base."));
}

TEST_F(UserView, EnterTwiceRedrawsTheListAtTheNameOffset) {
  Users({"Night Owls"});
  PushKeys({screen::KeyRight, screen::KeyEnter, screen::KeyEnter, screen::KeyEsc, 'y'});
  shell::RunCallerList();
  EXPECT_EQ(callers::NameOffset, 6);
  // Scrolling redraws the selected row alone, but the full redraw applies offset 6 to all rows:
  // "Bob Brown" loses five characters and shows "rown".
  EXPECT_TRUE(RowsAre(6, {"   Owls  ", "  rown   ", "  rane   ", "  obbs   ", "  vans   "}, 5));
  EXPECT_TRUE(ScreenHolds("  LogOff  "));
}

TEST_F(UserView, QuitNoKeepsTheUserScreen) {
  Users({"Night Owls"});
  PushKey(screen::KeyEnter);
  EXPECT_THROW(shell::RunCallerList(), ScriptExhausted);
  std::string userScreen = platform::test::ScreenText();
  // This column heading belongs to the list, so its absence tells that the user screen is up.
  EXPECT_FALSE(ScreenHolds("  LogOff  "));

  support::FreshConsole();
  // Repeats the way into the view and adds Esc and n. The screen must then match the one saved
  // above, with the question gone.
  PushKeys({screen::KeyEnter, screen::KeyEsc, 'n'});
  EXPECT_THROW(shell::RunCallerList(), ScriptExhausted);
  EXPECT_EQ(platform::test::ScreenText(), userScreen);
}

TEST_F(UserView, QuitYesEndsThePassWithoutRedrawingTheList) {
  Users({"Night Owls"});
  PushKeys({screen::KeyEnter, screen::KeyEsc, 'y'});
  shell::RunCallerList();
  EXPECT_TRUE(shell::QuitRequested);
  EXPECT_FALSE(ScreenHolds("  LogOff  "));
}

}  // namespace
