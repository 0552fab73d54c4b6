// The user record screen: golden screens in colour and monochrome, the pieces
// with their rules, the password and the one-entry memory.
#include "users/user_screen.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>

#include "bbs/state.hpp"
#include "platform/headless.hpp"
#include "screen/console.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "user_base.hpp"

namespace {

using platform::test::AttrAt;
using platform::test::CharAt;
using support::Canvas;
using support::RowsAre;
using support::ScreenIs;
using support::Text;
using users_test::User;
using users_test::UserBaseTest;

// One byte per cell, in code page 437, so std::string(8, H) fills eight columns of a canvas. The
// literals in the Text() checks further down are UTF-8, where such a glyph takes three bytes.
constexpr char H = '\xC4';  // ─
constexpr char V = '\xB3';  // │

// Attributes of the pieces, in colour or by intensity in monochrome.
struct Look {
  // An attribute byte holds the background in its high four bits and the foreground in the low
  // four: 0x74 is red on light grey, 0x0B light cyan on black. The initialisers below go by
  // position, so a new member needs its value at the same place in both.
  std::uint8_t Background, Label, Value, Yes, No, Word;
  std::uint8_t TitleName, TitleVersion, TitleBar, Marquee, MarqueeDash;
  std::uint8_t KeyName, KeyText, KeyLine;
};
constexpr Look ColourLook{0x0F, 0x0F, 0x0B, 0x09, 0x07, 0x09, 0x71,
                          0x70, 0x78, 0x71, 0x70, 0x74, 0x75, 0x78};
constexpr Look MonoLook{0x0F, 0x07, 0x0F, 0x0F, 0x07, 0x07, 0x0F,
                        0x0F, 0x0F, 0x0F, 0x07, 0x0F, 0x0F, 0x0F};

// Title bar, labels and key bar: what every user screen shows.
Canvas Frame(const Look& look) {
  // Put takes column, row, text and attribute, counted from 1. The pieces of the title bar join
  // without gaps: 32 characters from column 2 end at 33, the version fills 34 to 37, and the
  // marquee runs to 79.
  Canvas c(look.Background);
  c.Put(2, 1, " Tarnwick Last Caller Utility v ", look.TitleName)
      .Put(34, 1, "1.20", look.TitleVersion)
      .Put(38, 1, std::string(" ") + V + " ", look.TitleBar)
      .Put(41, 1, "Harbour Lights BBS ", look.Marquee)
      .Put(60, 1, "-", look.MarqueeDash)
      .Put(61, 1, " Mara Quill" + std::string(8, ' '), look.Marquee);
  // A value starts two columns after the colon of its label: "User's Name  :" fills 3 to 16 and
  // its value goes to 18, "Uploads   :" ends at 13 and its value goes to 15. A longer label would
  // move the columns that the tests use for values.
  const std::pair<int, const char*> left[] = {
      {3, "User's Name  :"},     {4, "Domicile     :"},     {5, "Password     :"},
      {6, "Data Number  :"},     {7, "Voice Number :"},     {9, "Times On-Line   :"},
      {10, "Messages Posted :"}, {11, "Highest Read    :"}, {13, "Uploads   :"},
      {14, "Downloads :"},       {15, "Today Kb  :"},       {16, "In Bank   :"},
      {18, "Security Level :"},  {20, "A Flags :"},         {21, "B Flags :"},
      {22, "C Flags :"},         {23, "D Flags :"}};
  const std::pair<int, const char*> right[] = {
      {3, "Deleted            :"},  {4, "No-Kill            :"},  {5, "Screen clears      :"},
      {6, "More Prompt        :"},  {7, "Ignore DL Hours    :"},  {8, "ANSI Graphics      :"},
      {9, "Full Screen Editor :"},  {10, "Mail Check         :"}, {11, "New Files Check    :"},
      {12, "No Download Ratio  :"}, {13, "Full Screen Viewer :"}, {16, "Birthday      :"},
      {17, "Age           :"},      {18, "Sex           :"},      {19, "Language      :"},
      {20, "Screen Length :"}};
  for (auto [row, text] : left) c.Put(3, row, text, look.Label);
  for (auto [row, text] : right) c.Put(48, row, text, look.Label);
  c.Put(2, 25, " Space", look.KeyName)
      .Put(8, 25, " Load User Editor  ", look.KeyText)
      .Put(27, 25, std::string(1, V), look.KeyLine)
      .Put(28, 25, " Enter", look.KeyName)
      .Put(34, 25, " Quit View ", look.KeyText)
      .Put(45, 25, std::string(1, V), look.KeyLine)
      .Put(46, 25, " Esc", look.KeyName)
      .Put(50, 25, " Exit ", look.KeyText)
      .Put(56, 25, std::string(1, V), look.KeyLine)
      .Put(57, 25, " Date   .   Time   :   ", look.KeyText);
  return c;
}

// A user with every flag and setting set and a value in every field.
fixture::UserSpec FullUser() {
  fixture::UserSpec u = User("Night Owl", 1);
  u.Settings = 0x7F;
  u.Flags = {0xFF, 0xFF, 0xFF, 0xFF};
  u.TimesOnLine = 42;
  u.MessagesPosted = 17;
  u.HighestRead = 1234;
  u.Uploads = 1;
  u.UploadKb = 1;
  u.Downloads = 12;
  u.DownloadKb = 345;
  u.TodayKb = -5;
  // Equal to the NewUserLevel of the fixture, so the mark is expected; EmptyUser has 11 and goes
  // without.
  u.SecurityLevel = 10;
  u.ScreenLength = 24;
  // Differs from the 21 that the birthday gives, so the screen tells which of the two ages was
  // used.
  u.Age = 33;
  return u;
}

// Everything cleared: no flags, no settings, counts of zero.
fixture::UserSpec EmptyUser() {
  fixture::UserSpec u = User("Night Owl", 0);
  u.TimesOnLine = 0;
  u.SecurityLevel = 11;
  u.ScreenLength = 0;
  u.Age = 77;
  return u;
}

// 0x8F sets bits 0 to 3 and 7: four of the five turn on rows 10 to 13, and the other makes the sex
// Female.
const fixture::UserExtSpec FullExt{"06-15-70", 0x8F, 500, "English", 0x21};
const fixture::UserExtSpec EmptyExt{fixture::NoBirthday, 0x00, 0, "", 0x21};

// Holds what comes from USERS.BBS alone; the test that loads an extended record adds the bank,
// birthday, sex, language and rows 10 to 13. The age depends on that record too, so the tests must
// overwrite the 24 put here: a later Put replaces the cells of an earlier one.
void PutFullValues(Canvas& c, const Look& look) {
  // The number in brackets is the record number: Show puts another user in front, so Night Owl is
  // record 2.
  c.Put(18, 3, "Night Owl (2)", look.Value)
      .Put(18, 4, "Harbour Town", look.Value)
      .Put(18, 5, "*****", look.Value)
      .Put(18, 6, "555-0101", look.Value)
      .Put(18, 7, "555-0199 ext 12", look.Value)
      .Put(21, 9, "42", look.Value)
      .Put(21, 10, "17", look.Value)
      .Put(21, 11, "1234", look.Value)
      .Put(15, 13, "1", look.Value)
      .Put(16, 13, " file, ", look.Word)
      .Put(23, 13, "1", look.Value)
      .Put(24, 13, " kB", look.Word)
      .Put(15, 14, "12", look.Value)
      .Put(17, 14, " files, ", look.Word)
      .Put(25, 14, "345", look.Value)
      .Put(28, 14, " kBs", look.Word)
      .Put(15, 15, "-5", look.Value)
      .Put(20, 18, "10 (new user) ", look.Value)
      .Put(64, 17, "24", look.Value)  // placeholder, replaced below
      .Put(64, 20, "24", look.Value);
  for (int row = 20; row <= 23; ++row) c.Put(13, row, "XXXXXXXX", look.Yes);
  for (int row = 3; row <= 9; ++row) c.Put(69, row, "Yes", look.Yes);
}

// The parameter is true for colour and false for monochrome. The tests compare whole screens with
// their attributes, so Style() has to agree with the console that SetUp made.
class UserScreen : public UserBaseTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    UserBaseTest::SetUp();
    if (!GetParam()) support::FreshConsole(false);
  }
  const Look& Style() const { return GetParam() ? ColourLook : MonoLook; }

  // Writes the user as record 2, puts the name on list row 1 and views that row. A null `exts`
  // writes no SUSERS.BBS and leaves ExtUserBasePresent as it is, so the caller sets the flag. A
  // failed ASSERT returns from Show alone; the test itself goes on.
  void Show(const fixture::UserSpec& user, const std::vector<fixture::UserExtSpec>* exts) {
    std::vector<fixture::UserSpec> base = {User("Someone Else"), user};
    WriteUsers(base);
    if (exts) WriteExts(*exts);
    PutCaller(1, user.UserName);
    users::ShowUserRecord(1);
    ASSERT_FALSE(users::UserNotFound);
  }
};

TEST_P(UserScreen, FullRecordWithEverythingSet) {
  std::vector<fixture::UserExtSpec> exts = {EmptyExt, FullExt};
  Show(FullUser(), &exts);
  const Look& look = Style();
  Canvas want = Frame(look);
  PutFullValues(want, look);
  want.Put(64, 17, "21", look.Value)  // worked out from the birthday on 06-15-91
      .Put(15, 16, "500", look.Value)
      .Put(64, 16, "06-15-70", look.Value)
      .Put(64, 18, "Female", look.Value)
      .Put(64, 19, "English", look.Value);
  for (int row = 10; row <= 13; ++row) want.Put(69, row, "Yes", look.Yes);
  EXPECT_TRUE(ScreenIs(want));
}

TEST_P(UserScreen, FullRecordWithEverythingClear) {
  std::vector<fixture::UserExtSpec> exts = {EmptyExt};
  Show(EmptyUser(), &exts);
  const Look& look = Style();
  Canvas want = Frame(look);
  // The plural " files, " is one letter longer than " file, ", so after 0 uploads the kB count
  // starts at column 24, not at 23 as in the full record. Zero counts are written as 0, not left
  // blank.
  want.Put(18, 3, "Night Owl (2)", look.Value)
      .Put(18, 4, "Harbour Town", look.Value)
      .Put(18, 5, "*****", look.Value)
      .Put(18, 6, "555-0101", look.Value)
      .Put(18, 7, "555-0199 ext 12", look.Value)
      .Put(21, 9, "0", look.Value)
      .Put(21, 10, "0", look.Value)
      .Put(21, 11, "0", look.Value)
      .Put(15, 13, "0", look.Value)
      .Put(16, 13, " files, ", look.Word)
      .Put(24, 13, "0", look.Value)
      .Put(25, 13, " kBs", look.Word)
      .Put(15, 14, "0", look.Value)
      .Put(16, 14, " files, ", look.Word)
      .Put(24, 14, "0", look.Value)
      .Put(25, 14, " kBs", look.Word)
      .Put(15, 15, "0", look.Value)
      .Put(20, 18, "11", look.Value)
      .Put(64, 17, "255", look.Value)  // no birthday on record
      .Put(64, 20, "0", look.Value)
      .Put(15, 16, "0", look.Value)
      .Put(64, 16, fixture::NoBirthday, look.Value)
      .Put(64, 18, "Male", look.Value);
  for (int row = 20; row <= 23; ++row) want.Put(13, row, std::string(8, H), look.No);
  for (int row = 3; row <= 13; ++row) want.Put(69, row, "No", look.No);
  EXPECT_TRUE(ScreenIs(want));
}

// The lookup succeeds although index 5 has no record, and the screen falls back on the age of 33
// from USERS.BBS. The canvas has nothing beside the labels of the bank, birthday, sex, language
// and rows 10 to 13, so any text there fails the comparison.
TEST_P(UserScreen, WithoutAnExtendedRecordTheStoredAgeStandsAndTheExtendedFieldsStayEmpty) {
  fixture::UserSpec user = FullUser();
  user.ExtIndex = 5;  // beyond the one record of SUSERS.BBS
  std::vector<fixture::UserExtSpec> exts = {FullExt};
  Show(user, &exts);
  ASSERT_FALSE(users::ExtRecordLoaded);
  const Look& look = Style();
  Canvas want = Frame(look);
  PutFullValues(want, look);
  want.Put(64, 17, "33", look.Value);
  EXPECT_TRUE(ScreenIs(want));

  // The same without any SUSERS.BBS.
  support::FreshConsole(GetParam());
  // Night Owl is already in memory; the reset makes the second view look the user up again.
  users::ResetUsers();
  // The file from the first part is still on disk, so this flag is what keeps it from being read.
  bbs::ExtUserBasePresent = false;
  Show(FullUser(), nullptr);
  EXPECT_TRUE(ScreenIs(want));
}

INSTANTIATE_TEST_SUITE_P(ColourAndMonochrome, UserScreen, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? "Colour" : "Monochrome";
                         });

// The pieces that change with the values, on a fresh screen each.
class UserScreenPieces : public UserBaseTest {
 protected:
  // Starts from a blank console and an empty memory, so a test can call it several times without
  // leftovers. The user is record 1. SUSERS.BBS is not touched: a test that needs it calls
  // WriteExts first.
  void Show(const fixture::UserSpec& user) {
    support::FreshConsole();
    users::ResetUsers();
    WriteUsers({user});
    PutCaller(1, user.UserName);
    users::ShowUserRecord(1);
    ASSERT_FALSE(users::UserNotFound) << user.UserName;
  }
};

// Files and kilobytes choose their word separately: 1 and 2 give "1 file, 2 kBs". Zero takes the
// plural, and 65535 has to be printed as an unsigned count.
TEST_F(UserScreenPieces, TransferLinesUseThePluralUnlessTheCountIsOne) {
  struct Case {
    std::uint16_t Files, Kb;
    const char* Line;
  };
  for (const Case& c : {Case{1, 1, "1 file, 1 kB"}, Case{0, 0, "0 files, 0 kBs"},
                        Case{12, 345, "12 files, 345 kBs"}, Case{1, 2, "1 file, 2 kBs"},
                        Case{65535, 1, "65535 files, 1 kB"}}) {
    fixture::UserSpec user = User("Night Owl");
    user.Uploads = c.Files;
    user.UploadKb = c.Kb;
    user.Downloads = c.Files;
    user.DownloadKb = c.Kb;
    Show(user);
    std::string line = c.Line;
    EXPECT_TRUE(RowsAre(13, {line + " "}, 15));
    EXPECT_TRUE(RowsAre(14, {line + " "}, 15));
  }
}

// A NewUserLevel of -1 must not match 65535, although both are 0xFFFF in 16 bits, so the
// comparison has to be made in a wider type.
TEST_F(UserScreenPieces, NewUserMarkFollowsTheLevelOnlyWhenItEqualsTheNewUserLevel) {
  struct Case {
    int NewUserLevel;
    std::uint16_t SecurityLevel;
    const char* Shown;
  };
  for (const Case& c : {Case{10, 10, "10 (new user) "}, Case{10, 11, "11"},
                        Case{-1, 65535, "65535"}, Case{0, 0, "0 (new user) "}}) {
    bbs::NewUserLevel = c.NewUserLevel;
    fixture::UserSpec user = User("Night Owl");
    user.SecurityLevel = c.SecurityLevel;
    Show(user);
    std::string shown = c.Shown;
    // Columns 20 to 40 are 21 cells; "10 (new user) " takes 14 and leaves 7 blanks, so a stray
    // character after the level fails the check.
    EXPECT_EQ(Text(18, 20, 40), shown + std::string(21 - shown.size(), ' ')) << c.NewUserLevel;
  }
}

TEST_F(UserScreenPieces, FlagsAndSettingsFollowTheirBits) {
  fixture::UserSpec user = User("Night Owl");
  // Bit 0 is the leftmost of the eight cells. 129 is bits 7 and 0, so the two outer cells are
  // marked; 0x02 marks the second and 0x40 the seventh.
  user.Flags = {129, 0x02, 0, 0x40};
  user.Settings = 0x01 | 0x80;  // bit 7 is not a setting
  Show(user);
  EXPECT_EQ(Text(20, 13, 20), "X──────X");
  EXPECT_EQ(Text(21, 13, 20), "─X──────");
  EXPECT_EQ(Text(22, 13, 20), "────────");
  EXPECT_EQ(Text(23, 13, 20), "──────X─");
  EXPECT_EQ(AttrAt(13, 20), 0x09);
  EXPECT_EQ(AttrAt(14, 20), 0x07);
  EXPECT_EQ(Text(3, 69, 71), "Yes");
  for (int row = 4; row <= 9; ++row) EXPECT_EQ(Text(row, 69, 71), "No ") << row;
  EXPECT_EQ(Text(10, 69, 71), "   ") << "nothing from the settings byte beyond row 9";
}

TEST_F(UserScreenPieces, ExtendedSettingsSexAndALongLanguage) {
  // Bits 1 and 3 together give row 11 and Female; the second half of the test sets bits 0, 2 and 7
  // instead and turns all five of these fields round.
  WriteExts({{"01-01-70", 0x0008 | 0x0002, 0, std::string(40, 'Q')}});
  fixture::UserSpec user = User("Night Owl", 0);
  Show(user);
  EXPECT_EQ(Text(10, 69, 71), "No ");
  EXPECT_EQ(Text(11, 69, 71), "Yes");
  EXPECT_EQ(Text(12, 69, 71), "No ");
  EXPECT_EQ(Text(13, 69, 71), "No ");
  EXPECT_EQ(Text(18, 64, 69), "Female");
  // Of 40 letters, 17 fit in columns 64 to 80. Running on would put the rest at the start of row
  // 20, which the two checks below rule out.
  EXPECT_EQ(Text(19, 64, 80), std::string(17, 'Q')) << "cut at the end of its row";
  EXPECT_TRUE(RowsAre(20, {"Screen Length : 24 "}, 48)) << "the row below is untouched";
  EXPECT_EQ(Text(20, 1, 12), "  A Flags : ");

  WriteExts({{"01-01-70", 0x0001 | 0x0004 | 0x0080, 0, "En"}});
  users::ResetUsers();
  Show(user);
  EXPECT_EQ(Text(10, 69, 71), "Yes");
  EXPECT_EQ(Text(11, 69, 71), "No ");
  EXPECT_EQ(Text(12, 69, 71), "Yes");
  EXPECT_EQ(Text(13, 69, 71), "Yes");
  EXPECT_EQ(Text(18, 64, 69), "Male  ");
}

// The list row gives the name and the name gives the record: row 2 holds Gamma, record 3, and row
// 3 holds Beta, record 2. The number in brackets is thus the place in USERS.BBS, not in the list.
TEST_F(UserScreenPieces, TheCallerOfTheSelectedRowIsShown) {
  WriteUsers({User("Alpha"), User("Beta"), User("Gamma")});
  PutCaller(1, "Alpha");
  PutCaller(2, "Gamma");
  PutCaller(3, "Beta");
  users::ShowUserRecord(2);
  EXPECT_TRUE(RowsAre(3, {"Gamma (3) "}, 18));
  users::ShowUserRecord(3);
  EXPECT_TRUE(RowsAre(3, {"Beta (2) "}, 18));
}

TEST_F(UserScreenPieces, PasswordIsHiddenUntilShownAndEachCoversTheOther) {
  fixture::UserSpec user = User("Night Owl");
  user.Password = "hoot5";
  Show(user);
  EXPECT_EQ(Text(5, 18, 23), "***** ");
  EXPECT_TRUE(support::AttrsAre(5, 18, 22, 0x0B));

  users::ShowPassword(true);
  EXPECT_EQ(Text(5, 18, 23), "hoot5 ");
  EXPECT_TRUE(support::AttrsAre(5, 18, 22, 0x0B));
  users::ShowPassword(false);
  EXPECT_EQ(Text(5, 18, 23), "***** ");

  // The choice is kept apart from the user in memory: ResetUsers and a new view must both leave it
  // standing.
  users::PasswordShown = true;
  users::ResetUsers();
  Show(user);
  EXPECT_EQ(Text(5, 18, 23), "hoot5 ") << "the last choice holds for the next view";

  user.Password = "";
  Show(user);
  users::ShowPassword(false);
  EXPECT_EQ(Text(5, 16, 20), ":    ") << "an empty password writes nothing";
}

TEST_F(UserScreenPieces, TheKeyBarComesBackWholeAfterTheQuitQuestion) {
  Show(User("Night Owl"));
  screen::SetColours(4, 15);  // as the Quit? question does
  platform::test::PushChars("n");
  ASSERT_FALSE(screen::AskYesNo("Quit?", 'y', 'n'));
  // The question has changed the current colours, so the bar can't be drawn in whatever is set:
  // each piece needs its own attribute again.
  users::DrawUserKeyBar();
  EXPECT_TRUE(RowsAre(
      25, {" Space Load User Editor  │ Enter Quit View │ Esc Exit │ Date   .   Time   :   "}, 2));
  EXPECT_TRUE(support::AttrsAre(25, 2, 7, 0x74));
  EXPECT_TRUE(support::AttrsAre(25, 8, 26, 0x75));
  EXPECT_TRUE(support::AttrsAre(25, 27, 27, 0x78));
  EXPECT_TRUE(support::AttrsAre(25, 57, 79, 0x75));
}

TEST_F(UserScreenPieces, ACallerNotInTheUserBaseDrawsNothing) {
  WriteUsers({User("Night Owl")});
  screen::WriteText("the caller list");
  for (const char* name : {"Gone Away", ""}) {
    PutCaller(1, name);
    // The lookup has to come before any drawing, so that the caller list is still on the screen
    // when it fails; UserNotFound is the sign of the failure.
    users::ShowUserRecord(1);
    EXPECT_TRUE(users::UserNotFound) << '"' << name << '"';
    EXPECT_TRUE(RowsAre(1, {"the caller list "}));
    users::UserNotFound = false;
  }
}

TEST_F(UserScreenPieces, AnEmptyCallerNameIsNotInTheUserBaseEvenWithAnEmptyRecord) {
  WriteUsers({User(""), User("Night Owl")});
  PutCaller(1, "");
  users::ShowUserRecord(1);
  EXPECT_TRUE(users::UserNotFound);
}

// One user fits in memory. The second view of Night Owl keeps the altered domicile; viewing Day
// Owl replaces the entry, so the next view of Night Owl reads the file and shows "Harbour Town"
// again.
TEST_F(UserScreenPieces, TheSameCallerIsShownFromMemoryADifferentOneIsLookedUp) {
  WriteUsers({User("Night Owl"), User("Day Owl")});
  PutCaller(1, "Night Owl");
  PutCaller(2, "Day Owl");
  users::ShowUserRecord(1);
  // Only the memory holds this; a read of the file would show "Harbour Town".
  users::CurrentUser.Domicile = "In Memory";

  support::FreshConsole();
  users::ShowUserRecord(1);
  EXPECT_TRUE(RowsAre(4, {"In Memory"}, 18)) << "no file read for the caller in memory";
  users::ShowUserRecord(2);
  EXPECT_TRUE(RowsAre(3, {"Day Owl (2)"}, 18));
  users::ShowUserRecord(1);
  EXPECT_TRUE(RowsAre(4, {"Harbour Town"}, 18));
}

// The one-entry memory against the user base: a change of either file (by a
// write in place, by a file renamed over it) reads the user again; a user base
// file that has gone leaves the memory standing.
TEST_F(UserScreenPieces, TheMemoryServesOnlyWhileTheUserBaseIsUnchanged) {
  namespace fs = std::filesystem;
  // A write within the same tick of the file clock keeps the modification
  // time; the clock is moved on by hand so that the case does not depend on it.
  auto touch = [](const std::string& file) {
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(1));
  };
  fixture::UserSpec moved = User("Night Owl", 0);
  moved.Domicile = "Moved Away";
  struct Case {
    const char* What;
    std::function<void()> Change;
    const char* Domicile;
  };
  const Case cases[] = {
      {"nothing changed", [] {}, "In Memory"},
      {"USERS.BBS written in place",
       [&] {
         WriteUsers({moved});
         touch(UsersFile());
       },
       "Moved Away"},
      {"SUSERS.BBS written in place",
       [&] {
         // USERS.BBS stays the same here, so reading the user again brings back the original
         // domicile; a change to the extended file alone must be enough to cause that.
         WriteExts({fixture::UserExtSpec{}});
         touch(ExtFile());
       },
       "Harbour Town"},
      {"USERS.BBS replaced by a rename",
       [&] {
         // There is no touch here: the new file has the same size, and its time may fall in the
         // same tick, so the replacement has to be told by more than those two.
         fixture::WriteFile(Directory + "/USERS.NEW", fixture::UserFileBytes({moved}));
         fs::rename(Directory + "/USERS.NEW", UsersFile());
       },
       "Moved Away"},
      {"USERS.BBS gone", [&] { fs::remove(UsersFile()); }, "In Memory"},
      // Reading again would end the program (file not found) where the memory
      // has served before: as with USERS.BBS, nothing newer is there to read.
      {"SUSERS.BBS gone", [&] { fs::remove(ExtFile()); }, "In Memory"},
      {"a directory in the place of SUSERS.BBS",
       [&] {
         fs::remove(ExtFile());
         fs::create_directory(ExtFile());
       },
       "In Memory"},
      {"marked out of date", [] { users::MarkLoadedUserOutOfDate(); }, "Harbour Town"},
  };
  for (const Case& c : cases) {
    users::ResetUsers();
    fs::remove_all(ExtFile());
    WriteUsers({User("Night Owl", 0)});
    WriteExts({fixture::UserExtSpec{}});
    PutCaller(1, "Night Owl");
    users::ShowUserRecord(1);
    ASSERT_FALSE(users::UserNotFound) << c.What;
    // This text is in memory and in no file, so row 4 tells where the second view came from.
    users::CurrentUser.Domicile = "In Memory";
    c.Change();
    support::FreshConsole();
    users::ShowUserRecord(1);
    EXPECT_FALSE(users::UserNotFound) << c.What;
    EXPECT_TRUE(RowsAre(4, {c.Domicile}, 18)) << c.What << "\n" << platform::test::ScreenText();
  }
}

// Age from MM-DD-YY with the clock set; the two-digit year is the latest year
// ending in those digits in which the birthday is not after today.
TEST(AgeFromBirthday, Table) {
  struct Case {
    platform::DateTime Today;
    const char* Birthday;
    int Age;
  };
  const platform::DateTime june91{1991, 6, 15, 12, 0, 0};
  const platform::DateTime january24{2024, 1, 10, 12, 0, 0};
  const platform::DateTime newYear00{2000, 1, 1, 0, 0, 0};
  // A birthday still to come this year takes one year off: 06-16-70 on 15 June 1991 gives 91 - 70
  // - 1 = 20. For 06-16-91 that would be -1, so the year is 1891 and the age 99. An absent piece
  // counts as 0: "06-15" has no year, which means 1900 and gives 91. "06-15--5" has the year -5,
  // that is 1895, and gives 96.
  const Case cases[] = {
      {june91, "06-15-70", 21},
      {june91, "06-16-70", 20},
      {june91, "05-31-70", 21},
      {june91, "07-01-70", 20},
      {june91, "12-31-90", 0},
      {june91, fixture::NoBirthday, 255},
      {june91, "", 91},
      {june91, " 6-15-70", 21},
      {june91, "06-15", 91},
      {june91, "xx-yy-zz", 91},
      {june91, "06-15-91", 0},
      {june91, "06-16-91", 99},
      {january24, "03-05-95", 28},
      {january24, "01-10-24", 0},
      {january24, "01-11-23", 0},
      {january24, "01-10-00", 24},
      {january24, "12-31-23", 0},
      {january24, "02-01-24", 99},
      {newYear00, "12-31-99", 0},
      {newYear00, "01-01-00", 0},
      {newYear00, "01-02-00", 99},
      // The pieces read as the BBS's number fields (a sign, '$' for hex), and a
      // piece that starts at or past the end of the text is 0.
      {june91, "$A-15-70", 20},
      {june91, "-1-15-70", 21},
      {june91, "06-15-7", 84},
      {june91, "06-15-", 91},
      {june91, "06-15-$F", 76},
      {june91, "06-15--5", 96},
      {june91, "06-+9-70", 21},
  };
  for (const Case& c : cases) {
    // This test has no fixture, so it resets the headless platform itself before it sets the clock
    // that AgeFromBirthday takes as today.
    platform::test::Reset();
    platform::test::SetClock(c.Today);
    EXPECT_EQ(users::AgeFromBirthday(c.Birthday), c.Age)
        << '"' << c.Birthday << "\" on " << c.Today.Year << "-" << c.Today.Month << "-"
        << c.Today.Day;
  }
}

// Control bytes in the fields of the user base show as their glyphs, in the
// cells the same text with plain letters in their place takes, and change
// nothing else on the screen.
TEST_F(UserScreenPieces, ControlBytesInUserFieldsAreDrawnAsGlyphs) {
  struct Texts {
    std::string Name, Domicile, Password, Data, Voice, Language;
  };
  const Texts data{"Night\rOwl", "Harbour\nTown", "ho\bt5",
                   "555\a0101",  "555\t0199\x1b", "Eng\rlish\n"};
  // The same lengths as above with an x for each control byte, so both draws fill the same cells
  // and may differ in the glyphs alone.
  const Texts plain{"NightxOwl", "HarbourxTown", "hoxt5", "555x0101", "555x0199x", "Engxlishx"};
  auto draw = [&](const Texts& t) {
    fixture::UserSpec user = User(t.Name, 0);
    user.Domicile = t.Domicile;
    user.Password = t.Password;
    user.DataNumber = t.Data;
    user.VoiceNumber = t.Voice;
    fixture::UserExtSpec ext;
    ext.Language = t.Language;
    WriteExts({ext});
    Show(user);
    users::ShowPassword(true);
    screen::ScreenCopy copy;
    screen::SaveScreenTo(copy);
    return copy;
  };
  const screen::ScreenCopy want = draw(plain);
  // Drawn last, because the Text() checks at the end read the screen as it stands.
  const screen::ScreenCopy have = draw(data);
  // Eight control bytes in all: one in each of the first four fields, two each in the voice number
  // and the language. A carriage return or line feed that moved the cursor would change more cells
  // than that.
  EXPECT_EQ(support::ControlGlyphCells(want, have).size(), 1u + 1 + 1 + 1 + 2 + 2)
      << platform::test::ScreenText();
  EXPECT_EQ(Text(3, 18, 30), "Night♪Owl (1)");
  EXPECT_EQ(Text(4, 18, 29), "Harbour◙Town");
  EXPECT_EQ(Text(5, 18, 22), "ho◘t5");
  EXPECT_EQ(Text(6, 18, 25), "555•0101");
  EXPECT_EQ(Text(7, 18, 26), "555○0199←");
  EXPECT_EQ(Text(19, 64, 72), "Eng♪lish◙");
}

}  // namespace
