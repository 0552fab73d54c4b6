// ResetProgramState: every module's state back to what a fresh process starts from.
#include <gtest/gtest.h>

#include "bbs/state.hpp"
#include "callers/caller_file.hpp"
#include "callers/caller_screen.hpp"
#include "screen/colour_scheme.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "shell/command_loop.hpp"
#include "shell/startup.hpp"
#include "users/user_file.hpp"
#include "users/user_screen.hpp"

namespace {

// Leaves every field as a run would, far from its start value.
void DirtyEverything() {
  bbs::SystemDirectory = "/srv/bbs/";
  bbs::NodeDirectory = "/srv/bbs/node2/";
  bbs::MultiNode = true;
  bbs::UserBasePresent = bbs::ExtUserBasePresent = true;
  bbs::NewUserLevel = 10;
  bbs::SysopName = "Mara Quill";
  bbs::BbsName = "Harbour Lights BBS";
  shell::DisplayMode = 7;
  // The whole scheme is replaced, so the reset has to fill it again before the test reads
  // QuitPromptColour and NameColour.
  screen::ColourScheme = {};
  // Months are numbered from 1, so this spoils January.
  screen::MonthNames[1] = "Xxx";
  screen::ClockRedraw = true;
  screen::ClockMinute = 59;
  screen::FileFound = true;
  screen::ScrollLockState = true;
  callers::CallerCount = 3;
  callers::CallerTable[0].Name = "Ada Byron";
  // These three start at 1, not 0; a reset that merely zeroed them would fail the checks.
  callers::SelectedRow = callers::NameOffset = callers::MarqueeStart = 7;
  callers::MarqueeText = "a marquee";
  users::CurrentUser.UserName = "Ada Byron";
  users::LoadedUserName = "Ada Byron";
  users::UserRecordNumber = 4;
  users::ExtRecordLoaded = true;
  users::UserNotFound = true;
  users::PasswordShown = true;
  shell::QuitRequested = true;
  // The start value is -1, so zeroing this field would not count as a reset either.
  shell::LastKey = 27;
}

TEST(ResetProgramState, PutsEveryModuleBackToAFreshStart) {
  // Without this step the globals could already hold their start values, and the checks would pass
  // even if the reset did nothing.
  DirtyEverything();
  shell::ResetProgramState();
  EXPECT_EQ(bbs::SystemDirectory, "");
  EXPECT_EQ(bbs::NodeDirectory, "");
  EXPECT_FALSE(bbs::MultiNode);
  EXPECT_FALSE(bbs::UserBasePresent);
  EXPECT_FALSE(bbs::ExtUserBasePresent);
  EXPECT_EQ(bbs::NewUserLevel, 0);
  EXPECT_EQ(bbs::SysopName, "");
  EXPECT_EQ(bbs::BbsName, "");
  // FreshConsole uses the same 3 for a colour console; the 7 put in by DirtyEverything is its
  // value with colour off.
  EXPECT_EQ(shell::DisplayMode, 3);
  EXPECT_EQ(screen::ColourScheme.QuitPromptColour.Foreground, 4);
  EXPECT_EQ(screen::ColourScheme.QuitPromptColour.Background, 15);
  EXPECT_EQ(screen::ColourScheme.NameColour.Foreground, 15);
  EXPECT_EQ(screen::MonthNames[1], "Jan");
  // DirtyEverything leaves this entry alone; the check is that the table is filled up to index 12.
  EXPECT_EQ(screen::MonthNames[12], "Dec");
  EXPECT_FALSE(screen::ClockRedraw);
  EXPECT_EQ(screen::ClockMinute, 0);
  EXPECT_FALSE(screen::FileFound);
  EXPECT_FALSE(screen::ScrollLockState);
  EXPECT_EQ(callers::CallerCount, 0);
  // Only the first entry was given a name, so this one shows whether old callers are wiped along
  // with the count.
  EXPECT_EQ(callers::CallerTable[0].Name, "");
  EXPECT_EQ(callers::SelectedRow, 1);
  EXPECT_EQ(callers::NameOffset, 1);
  EXPECT_EQ(callers::MarqueeStart, 1);
  EXPECT_EQ(callers::MarqueeText, "");
  EXPECT_EQ(users::CurrentUser.UserName, "");
  EXPECT_EQ(users::LoadedUserName, "");
  EXPECT_EQ(users::UserRecordNumber, 0);
  EXPECT_FALSE(users::ExtRecordLoaded);
  EXPECT_FALSE(users::UserNotFound);
  EXPECT_FALSE(users::PasswordShown);
  EXPECT_FALSE(shell::QuitRequested);
  EXPECT_EQ(shell::LastKey, -1);
}

}  // namespace
