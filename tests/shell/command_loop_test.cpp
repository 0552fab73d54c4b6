// The caller-list command loop: both key tables, the Quit? question, the help
// window, and whole passes.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "bbs/state.hpp"
#include "platform/headless.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "shell/bbs_fixture.hpp"
#include "users/user_screen.hpp"

namespace {

using platform::test::PushChars;
using platform::test::PushKey;
using platform::test::PushKeys;
using platform::test::ScriptExhausted;
using shell_test::BbsTest;
using shell_test::Named;
using support::RowsAre;

// In file order; the last, "Night Owls" (10 characters), is the top row.
const std::vector<std::string> FiveNames = {"Eve Evans", "Dan Dobbs", "Cat Crane", "Bob Brown",
                                            "Night Owls"};
// At 53 characters this is longer than the 38 that PrepareNode pads short marquees to, so the text
// has room to scroll. ShowList assigns it directly, without a CONFIG.BBS.
const std::string LongMarquee = "The Harbour Lights Bulletin Board System - Mara Quill";

// The full 80-column bottom row. Date and time hold just their separators here, so a comparison
// with this text expects no digits in those two fields.
const std::string KeyBarRow =
    "  ↑ Move Up │ ↓ Move Down │ Enter View User │ Esc Exit │ Date   .   Time   :    ";

// The list rows (1..15) that carry the bar.
std::vector<int> BarRows() {
  std::vector<int> rows;
  // List row 1 is screen row 6, hence the + 5. One sampled column is enough, as the bar is told by
  // its attribute and not by its text.
  for (int row = 1; row <= 15; ++row)
    if (platform::test::AttrAt(5, row + 5) == 0x4F) rows.push_back(row);
  return rows;
}

// Serves two kinds of test. ShowList builds the list for tests that call a key table directly;
// WriteCallers leaves everything but the file to RunCallerList, which prepares and loads by
// itself.
class CommandLoop : public BbsTest {
 protected:
  // The list on screen as a pass shows it, for calling the key tables directly.
  void ShowList(const std::vector<std::string>& names) {
    // The order matters: LoadCallers takes no path, so the file and the node directory have to be
    // in place before it, and the marquee text before the screen is drawn.
    fixture::WriteFile(Root + "/SLCALLER.BBS", fixture::CallerFileBytes(Named(names)));
    bbs::NodeDirectory = Root + "/";
    callers::MarqueeText = LongMarquee;
    callers::LoadCallers();
    callers::DrawCallerScreen();
  }
  void WriteCallers(const std::vector<std::string>& names) const {
    fixture::WriteFile(Root + "/SLCALLER.BBS", fixture::CallerFileBytes(Named(names)));
  }
};

// --- the list state's table ----------------------------------------------------

struct State {
  // All three count from 1. Offset is the first character of the name that shows: at 10, "Night
  // Owls" shows just its final "s".
  int Row, Offset, Marquee;
  bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& out, const State& s) {
  return out << "{row " << s.Row << ", offset " << s.Offset << ", marquee " << s.Marquee << "}";
}

// Gathers the three globals of the list into one value, so that a single EXPECT_EQ compares them
// together and prints them through the operator above.
State Now() {
  return {callers::SelectedRow, callers::NameOffset, callers::MarqueeStart};
}

// Writes the globals and draws nothing. A test that looks at the bar afterwards has to draw it
// itself, or set the state before ShowList.
void Set(const State& s) {
  callers::SelectedRow = s.Row;
  callers::NameOffset = s.Offset;
  callers::MarqueeStart = s.Marquee;
}

// One row of the key table: the state before the key, the key, and the state it must lead to.
struct KeyCase {
  const char* What;
  int Key;
  State Before, After;
};

// GoogleTest prints a parameter through this operator, so a failed case is reported by its
// description rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const KeyCase& c) {
  return out << c.What;
}

class ListKeys : public CommandLoop, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ListKeys, ChangeTheStateAsTheTableSays) {
  const KeyCase& c = GetParam();
  ShowList(FiveNames);
  // ShowList leaves the bar on row 1. Without this erase a case that begins on row 3 would show
  // two bars, and BarRows would return both.
  callers::EraseBar(1);
  Set(c.Before);
  callers::DrawBar(c.Before.Row);
  shell::ListStateKey(c.Key);
  EXPECT_EQ(Now(), c.After) << c.What;
  // Comparing the whole vector catches a bar left behind on the old row as well as one missing
  // from the new row.
  EXPECT_EQ(BarRows(), std::vector<int>{c.After.Row}) << c.What << "\n"
                                                      << platform::test::ScreenText();
}

// Both scrolls move by 5 and stop at the ends: from offset 6, Right would reach 11 but stops at
// 10, the length of "Night Owls"; from 5, Left would reach 0 but stops at 1. A bar move puts the
// offset back to 1, also when it wraps between rows 1 and 5.
INSTANTIATE_TEST_SUITE_P(
    Table, ListKeys,
    ::testing::Values(
        KeyCase{"Up on the top row wraps to the bottom", screen::KeyUp, {1, 6, 1}, {5, 1, 1}},
        KeyCase{"Up", screen::KeyUp, {3, 1, 1}, {2, 1, 1}},
        KeyCase{"Down on the bottom row wraps to the top", screen::KeyDown, {5, 1, 1}, {1, 1, 1}},
        KeyCase{"Down resets the name offset", screen::KeyDown, {2, 6, 1}, {3, 1, 1}},
        KeyCase{"Right from 1", screen::KeyRight, {1, 1, 1}, {1, 6, 1}},
        KeyCase{"Right to the last character", screen::KeyRight, {1, 6, 1}, {1, 10, 1}},
        KeyCase{"Right at the end", screen::KeyRight, {1, 10, 1}, {1, 10, 1}},
        KeyCase{"Left from 10", screen::KeyLeft, {1, 10, 1}, {1, 5, 1}},
        KeyCase{"Left from 5", screen::KeyLeft, {1, 5, 1}, {1, 1, 1}},
        KeyCase{"Left at the start", screen::KeyLeft, {1, 1, 1}, {1, 1, 1}},
        KeyCase{"Ctrl-Right", screen::KeyCtrlRight, {2, 1, 1}, {2, 1, 6}},
        KeyCase{"Ctrl-Left", screen::KeyCtrlLeft, {2, 1, 11}, {2, 1, 6}}));

// The terminal is sent only the cells that changed, so what a key changes on the
// screen is what it costs: a bar move two rows, a name scroll one.
TEST_F(CommandLoop, AKeyChangesOnlyTheRowsItRedraws) {
  struct Case {
    const char* What;
    int Key;
    std::vector<int> Rows;  // screen rows that may change
  };
  // From list row 1, Down touches screen rows 6 and 7, while Up wraps to list row 5 and so touches
  // 6 and 10. The marquee is on screen row 1.
  for (const Case& c :
       {Case{"Down", screen::KeyDown, {6, 7}}, Case{"Up", screen::KeyUp, {6, 10}},
        Case{"Right", screen::KeyRight, {6}}, Case{"Ctrl-Right", screen::KeyCtrlRight, {1}}}) {
    support::FreshConsole();
    // The state lives in globals and still holds what the previous key did. It is put back before
    // ShowList so that the starting screen is drawn from it.
    Set({1, 1, 1});
    ShowList(FiveNames);
    std::vector<std::string> before = support::Rows();
    std::vector<std::uint8_t> attributesBefore;
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        attributesBefore.push_back(platform::test::AttrAt(column, row));
    shell::ListStateKey(c.Key);
    std::vector<std::string> after = support::Rows();
    // Runs through the saved attributes in the order they were stored, row by row: column 1 of row
    // 2 is cell 80. It must advance for rows that may change too, or later rows would be compared
    // with the wrong cells.
    std::size_t cell = 0;
    for (int row = 1; row <= 25; ++row) {
      bool mayChange = std::find(c.Rows.begin(), c.Rows.end(), row) != c.Rows.end();
      bool same =
          before[static_cast<std::size_t>(row - 1)] == after[static_cast<std::size_t>(row - 1)];
      // Text alone is not enough: a row whose characters stay but whose colours change has changed
      // as well.
      for (int column = 1; column <= 80; ++column, ++cell)
        if (attributesBefore[cell] != platform::test::AttrAt(column, row)) same = false;
      // Checked in both directions, so the table must be exact: a listed row that stays as it was
      // fails just like an unlisted row that changes.
      if (!mayChange)
        EXPECT_TRUE(same) << c.What << " changed row " << row;
      else
        EXPECT_FALSE(same) << c.What << " left row " << row << " as it was";
    }
  }
}

// The step of 5 would go from 1 to 6, past the end of a two-character name. The offset stops at 2,
// which leaves the "l" visible instead of an empty row.
TEST_F(CommandLoop, RightOnAShortNameShowsItsLastCharacter) {
  ShowList({"Al"});
  shell::ListStateKey(screen::KeyRight);
  EXPECT_EQ(callers::NameOffset, 2);
  EXPECT_TRUE(RowsAre(6, {"  l   "}, 5));
}

// Row 1 is top and bottom at once, so both keys wrap onto the row they started from. The bar must
// still be there afterwards.
TEST_F(CommandLoop, WithOneCallerUpAndDownStay) {
  ShowList({"Solo Caller"});
  for (int key : {int(screen::KeyUp), int(screen::KeyDown)}) {
    shell::ListStateKey(key);
    EXPECT_EQ(callers::SelectedRow, 1);
    EXPECT_EQ(BarRows(), std::vector<int>{1});
  }
}

TEST_F(CommandLoop, KeysWithoutAnActionInTheListChangeNothing) {
  ShowList(FiveNames);
  // None of the three values is at its start of 1, so a key that wrongly reset one of them would
  // show up.
  Set({2, 6, 6});
  callers::DrawBar(2);
  std::string before = platform::test::ScreenText();
  // The casts give the braced list one element type, which the loop needs when key codes,
  // characters and a plain 0 are mixed. P is in the list because it acts in the user view and must
  // not act here.
  for (int key : {int(screen::NoKey), int(screen::ScrollLockChanged), int(screen::KeySpace),
                  int('P'), int('p'), int('x'), int(screen::KeyDel), int(screen::KeyPgDn),
                  int(screen::KeyHome), int(screen::KeyAltP), 0}) {
    shell::ListStateKey(key);
    EXPECT_EQ(Now(), (State{2, 6, 6})) << "key " << key;
    EXPECT_EQ(platform::test::ScreenText(), before) << "key " << key;
  }
  EXPECT_FALSE(users::PasswordShown);
}

// --- the user view's table -------------------------------------------------------

TEST_F(CommandLoop, KeysWithoutAnActionInTheUserViewChangeNothing) {
  ShowList(FiveNames);
  Set({2, 1, 6});
  std::string before = platform::test::ScreenText();
  // Alt-D deletes in the list but does nothing here. Enter closes the view in a whole pass, yet
  // UserViewKey itself must leave state and screen alone for it.
  for (int key : {int(screen::KeyAltD), int(screen::KeyUp), int(screen::KeyDown),
                  int(screen::KeyLeft), int(screen::KeyRight), int(screen::KeyEnter),
                  int(screen::NoKey), int(screen::ScrollLockChanged), int('x')}) {
    shell::UserViewKey(key);
    EXPECT_EQ(Now(), (State{2, 1, 6})) << "key " << key;
    EXPECT_EQ(platform::test::ScreenText(), before) << "key " << key;
  }
  EXPECT_FALSE(shell::QuitRequested);
}

TEST_F(CommandLoop, TheUserViewScrollsTheMarqueeAndTogglesThePassword) {
  ShowList(FiveNames);
  shell::UserViewKey(screen::KeyCtrlRight);
  EXPECT_EQ(callers::MarqueeStart, 6);
  shell::UserViewKey(screen::KeyCtrlLeft);
  EXPECT_EQ(callers::MarqueeStart, 1);
  // Upper and lower case do the same thing: each press flips the flag, so the second one hides the
  // password again.
  shell::UserViewKey('P');
  EXPECT_TRUE(users::PasswordShown);
  shell::UserViewKey('p');
  EXPECT_FALSE(users::PasswordShown);
}

// --- the Quit? question ----------------------------------------------------------

TEST_F(CommandLoop, EscAsksQuitOnTheStatusLine) {
  ShowList(FiveNames);
  PushKey(screen::KeyEsc);
  // The pushed Esc is no answer, so the question keeps waiting until the script runs out and
  // throws. That leaves the question on the screen to be examined; other tests here stop an open
  // window the same way.
  EXPECT_THROW(shell::ListStateKey(screen::KeyEsc), ScriptExhausted);
  // The question takes 13 characters and 65 blanks follow, 78 in all, which covers columns 2 to 79
  // and wipes the key bar between the edges.
  EXPECT_TRUE(RowsAre(25, {" Quit? (Y/n) " + std::string(65, ' ')}, 2));
  EXPECT_TRUE(support::AttrsAre(25, 2, 79, 0x74));
}

struct QuitCase {
  const char* Answer;
  bool Quits;
};

class QuitAnswers : public CommandLoop, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitAnswers, AnswerAndThenTheKeyBarComesBack) {
  ShowList(FiveNames);
  // Cleared first, so that a true value afterwards can come from nothing but the handling of the
  // answer.
  screen::ClockRedraw = false;
  PushChars(GetParam().Answer);
  shell::ListStateKey(screen::KeyEsc);
  EXPECT_EQ(shell::QuitRequested, GetParam().Quits) << GetParam().Answer;
  // After a no the clock has to be drawn again, because the restored key bar has no digits. After
  // a yes the flag stays down.
  EXPECT_EQ(screen::ClockRedraw, !GetParam().Quits) << GetParam().Answer;
  // Proves that ignored characters were read and dropped, not left for the list to act on.
  EXPECT_EQ(platform::test::KeysLeft(), 0u);
  EXPECT_TRUE(RowsAre(25, {KeyBarRow}));
  EXPECT_TRUE(support::AttrsAre(25, 4, 12, 0x75));
}

// Enter counts as yes. In "x\x1b q n" the x, the Esc, the blanks and the q are passed over until n
// decides; in "3\x1by" the y does.
INSTANTIATE_TEST_SUITE_P(Answers, QuitAnswers,
                         ::testing::Values(QuitCase{"y", true}, QuitCase{"Y", true},
                                           QuitCase{"\r", true}, QuitCase{"n", false},
                                           QuitCase{"N", false},
                                           // Others, Esc included, are ignored.
                                           QuitCase{"x\x1b q n", false}, QuitCase{"3\x1by", true}));

// --- help ------------------------------------------------------------------------

class Help : public CommandLoop {};

TEST_F(Help, TheListStateKeys) {
  ShowList(FiveNames);
  // With no key in the script the wait for one throws, and the help window stays open for the
  // checks below.
  EXPECT_THROW(shell::ShowHelp(true), ScriptExhausted);
  EXPECT_TRUE(RowsAre(7, {"┌─────────────────────────────────────────────────┐"}, 15));
  EXPECT_TRUE(RowsAre(
      9,
      {"F10 Shift/Ctrl/Alt-F1 -- View system log", "F9  Shift/Ctrl/Alt-F2 -- View new user answers",
       "F8  Shift/Ctrl/Alt-F3 -- View new user asw II",
       "                                               ", "Enter -- View user",
       "Alt-D -- Delete user from last caller list",
       "Alt-U -- Add name to \"users to update\" list", "BkSpc -- Update users' security levels",
       "Esc   -- Exit to dos", "                                               ",
       "↑ ↓   -- Move bar", "← →   -- Scroll name", "Ctrl↔ -- Scroll BBS & sysop name",
       "                                               "},
      17));
  EXPECT_TRUE(RowsAre(23, {"└─────────────────────────────────────────────────┘"}, 15));
  EXPECT_TRUE(support::AttrsAre(7, 15, 65, 0x19));
  EXPECT_TRUE(support::AttrsAre(9, 17, 56, 0x1B));
  // The shadow lies one row below the frame and two columns to its right: the frame ends at row 23
  // and spans columns 15 to 65, so the shadow is on row 24 in columns 17 to 67.
  EXPECT_TRUE(support::AttrsAre(24, 17, 67, 0x08));
}

TEST_F(Help, TheUserViewKeys) {
  ShowList(FiveNames);
  EXPECT_THROW(shell::ShowHelp(false), ScriptExhausted);
  // Same window and rows as in the list state, with other lines: row 13 says what Enter does here,
  // row 19 has P in place of the bar keys, and row 20 is blank where name scrolling was.
  EXPECT_TRUE(RowsAre(13, {"Enter -- Quit view", "Space -- Load Tarnwick User Editor"}, 17));
  EXPECT_TRUE(RowsAre(19, {"P     -- Password shown on/off", "                  "}, 17));
  EXPECT_TRUE(RowsAre(21, {"Ctrl↔ -- Scroll BBS & sysop name"}, 17));
}

TEST_F(Help, AnyKeyClosesItAndIsUsedUp) {
  ShowList(FiveNames);
  std::string before = platform::test::ScreenText();
  for (bool scrollLock : {false, true}) {
    // The pushed state is the opposite of the present one, so that it is a change. It must close
    // the window just as an ordinary key does.
    if (scrollLock)
      platform::test::PushScrollLock(!screen::ScrollLockState);
    else
      PushKey(screen::KeyDown);
    shell::ShowHelp(true);
    EXPECT_EQ(platform::test::ScreenText(), before);
    EXPECT_EQ(platform::test::KeysLeft(), 0u);
  }
}

// --- whole passes ----------------------------------------------------------------

class Pass : public CommandLoop {};

TEST_F(Pass, ShowsTheListAndEndsOnQuit) {
  WriteCallers(FiveNames);
  // The bar goes 1, 2, 3 and back to 2, then Esc and y end the pass.
  PushKeys({screen::KeyDown, screen::KeyDown, screen::KeyUp, screen::KeyEsc, 'y'});
  shell::RunCallerList();
  EXPECT_TRUE(shell::QuitRequested);
  EXPECT_EQ(callers::SelectedRow, 2);
  EXPECT_EQ(platform::test::CursorShape(), 3);
  EXPECT_TRUE(
      RowsAre(6, {"  Night Owls", "  Bob Brown", "  Cat Crane", "  Dan Dobbs", "  Eve Evans"}, 5));
  EXPECT_EQ(BarRows(), std::vector<int>{2});
  EXPECT_TRUE(RowsAre(25, {KeyBarRow}));
}

TEST_F(Pass, QuitAnsweredNoGoesOn) {
  WriteCallers(FiveNames);
  // The Down after the n reaches the list, which shows that the pass went on; the second Esc asks
  // again.
  PushKeys({screen::KeyEsc, 'n', screen::KeyDown, screen::KeyEsc, 'y'});
  shell::RunCallerList();
  EXPECT_EQ(callers::SelectedRow, 2);
}

TEST_F(Pass, TheKeyThatClosesHelpHasNoOtherEffect) {
  WriteCallers(FiveNames);
  PushKeys({'?', screen::KeyDown, screen::KeyEsc, 'y'});
  shell::RunCallerList();
  EXPECT_EQ(callers::SelectedRow, 1);
}

TEST_F(Pass, NoWholeCallerRecordEndsThePassWithoutAKey) {
  // The file has data but not enough for one record, so it gets past the check that refuses an
  // empty file and loads as zero callers. A wait for a key would throw, as none is pushed.
  fixture::WriteFile(Root + "/SLCALLER.BBS", fixture::Bytes(85, 7));
  shell::RunCallerList();
  EXPECT_EQ(callers::CallerCount, 0);
  EXPECT_TRUE(RowsAre(3, {" ──│  Name  │"}));
  EXPECT_TRUE(BarRows().empty());
}

TEST_F(Pass, DeletingTheLastCallerEndsThePass) {
  WriteCallers({"Only One"});
  // Alt-D asks and Del confirms. No Esc follows: with no caller left the pass returns by itself,
  // and the file stays behind with length 0.
  PushKeys({screen::KeyAltD, screen::KeyDel});
  shell::RunCallerList();
  EXPECT_EQ(callers::CallerCount, 0);
  EXPECT_EQ(std::filesystem::file_size(Root + "/SLCALLER.BBS"), 0u);
}

TEST_F(Pass, AltDDeletesTheSelectedCaller) {
  WriteCallers(FiveNames);
  PushKeys({screen::KeyDown, screen::KeyAltD, screen::KeyDel, screen::KeyEsc, 'y'});
  shell::RunCallerList();
  EXPECT_EQ(fixture::ReadFile(Root + "/SLCALLER.BBS"), fixture::CallerFileBytes([] {
              auto all = Named(FiveNames);
              // The list shows the file backwards, so row 2 of five callers is index 5 - 2 = 3.
              all.erase(all.begin() + 3);  // Bob Brown, the second row
              return all;
            }()));
  EXPECT_TRUE(RowsAre(6, {"  Night Owls", "  Cat Crane"}, 5));
}

TEST_F(Pass, EnterWithoutAUserBaseIsRefused) {
  WriteCallers(FiveNames);
  PushKey(screen::KeyEnter);
  EXPECT_THROW(shell::RunCallerList(), ScriptExhausted);
  EXPECT_TRUE(ScreenHolds("Cannot view user without USERS.BBS!"));

  support::FreshConsole();
  // The blank dismisses the refusal and the Down after it moves the bar, so the list was still in
  // control.
  PushKeys({screen::KeyEnter, ' ', screen::KeyDown, screen::KeyEsc, 'y'});
  shell::RunCallerList();
  EXPECT_EQ(callers::SelectedRow, 2);
}

TEST_F(Pass, ANodeOfAMultiNodeBbsIsChosenFirst) {
  std::string one = Node("NODE1", Named({"Ada"}));
  std::string two = Node("NODE2", Named({"Bea", "Cyd"}));
  NodeList({one, two});
  PushChars("2\r");
  PushKeys({screen::KeyEsc, 'y'});
  shell::RunCallerList();
  EXPECT_EQ(bbs::NodeDirectory, two + "/");
  EXPECT_TRUE(RowsAre(6, {"  Cyd", "  Bea"}, 5));

  // The next pass asks again; node 0 ends the program.
  PushChars("0\r");
  EXPECT_EQ(support::ExitCodeOf([] { shell::RunCallerList(); }), 0);
}

}  // namespace
