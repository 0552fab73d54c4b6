/*
 * Checks the drawing and keyboard layer by calling it on a headless console and comparing screen
 * memory, cursor and attribute afterwards. Colours, window and cursor are global state that one
 * call leaves for the next, so the tests set them first and also check what remains. Boxes that
 * wait for a key are inspected from an idle hook, which then queues the key that lets the call
 * return.
 */
#include "screen/toolkit.hpp"

#include <gtest/gtest.h>

#include "platform/console.hpp"
#include "platform/headless.hpp"
#include "screen/console.hpp"
#include "support/screen_test.hpp"

namespace {

using platform::test::AttrAt;
using platform::test::CharAt;
using support::AttrsAre;
using support::RowsAre;

class Toolkit : public support::ConsoleTest {};

TEST_F(Toolkit, AttributeBitsFollowTheConsoleRules) {
  screen::SetBackground(1);
  // 142 is 128 + 14: the 128 becomes the blink bit and the 14 a bright foreground. Foreground 4
  // later replaces both, so neither blink nor intensity carries over.
  screen::SetForeground(142);
  EXPECT_EQ(screen::CurrentAttribute, 0x80 | 0x10 | 14) << "blinking yellow on blue";
  screen::SetForeground(4);
  EXPECT_EQ(screen::CurrentAttribute, 0x10 | 4) << "red, blink cleared, background kept";
  screen::SetBackground(15);
  EXPECT_EQ(screen::CurrentAttribute, 0x70 | 4) << "background 15 shows as 7";
  screen::HighIntensity();
  EXPECT_EQ(screen::CurrentAttribute, 0x70 | 12);
  screen::LowIntensity();
  EXPECT_EQ(screen::CurrentAttribute, 0x70 | 4);
}

TEST_F(Toolkit, MonochromeKeepsTheAttributeButStillWritesAtThePosition) {
  screen::ColourMode = false;
  screen::CurrentAttribute = 0x0F;
  screen::SetColours(4, 1);
  screen::WriteColour(2, "ab");
  screen::WriteAt(10, 3, 5, 6, "xy");
  EXPECT_EQ(screen::CurrentAttribute, 0x0F);
  EXPECT_TRUE(RowsAre(3, {"xy"}, 10));
  EXPECT_TRUE(AttrsAre(3, 10, 11, 0x0F));
  EXPECT_TRUE(RowsAre(1, {"ab"}));
}

TEST_F(Toolkit, WriteTextWrapsAtTheWindowEdgeAndScrollsItsContents) {
  // Columns 5 to 7 and rows 2 to 3 hold six cells, so the f lands in the last one.
  screen::SetWindow(5, 2, 7, 3);
  screen::WriteText("abcdef");
  // Writing the window's last cell scrolls at once: def moves up, row 3 is freed.
  EXPECT_TRUE(RowsAre(2, {"def", "   "}, 5));
  EXPECT_EQ(screen::CursorColumn(), 5);
  EXPECT_EQ(screen::CursorRow(), 3);
  EXPECT_EQ(CharAt(4, 2), ' ');
  EXPECT_EQ(CharAt(8, 2), ' ');
  // The second backspace finds the cursor already at column 5 and stays there, so y overwrites z;
  // the bell takes no cell.
  screen::WriteText("z\b\by\a");
  EXPECT_TRUE(RowsAre(3, {"y  "}, 5)) << "backspace stops at the window's left edge";
  screen::WriteText("\r\n");
  EXPECT_TRUE(RowsAre(2, {"y  ", "   "}, 5)) << "line feed on the bottom row scrolls";
}

TEST_F(Toolkit, ConsolePositionsOutsideTheWindowAreIgnored) {
  screen::SetWindow(10, 10, 20, 12);
  // Positions count from 1 inside the window: column 10 + 3 - 1 = 12, row 10 + 2 - 1 = 11.
  screen::MoveCursor(3, 2);
  EXPECT_EQ(screen::CursorColumn(), 12);
  EXPECT_EQ(screen::CursorRow(), 11);
  screen::MoveCursor(12, 1);
  EXPECT_EQ(screen::CursorColumn(), 12) << "column 12 of an 11-wide window is outside";
  screen::SetWindow(30, 5, 20, 6);  // left > right: ignored
  screen::MoveCursor(1, 1);
  EXPECT_EQ(screen::CursorColumn(), 10);
  screen::WriteText(' ', 3);
  EXPECT_EQ(screen::CursorColumn(), 13);
}

TEST_F(Toolkit, DrawBoxFramesClearsAndShadows) {
  screen::SetWindow(3, 3, 30, 8);  // DrawBox leaves the whole screen active, whatever was before
  screen::SetColours(11, 1);
  screen::DrawBox(15, 5, 59, 9);
  EXPECT_TRUE(RowsAre(5, {"┌" + std::string() + "─"}, 15));
  EXPECT_EQ(CharAt(15, 5), 218);
  EXPECT_EQ(CharAt(59, 5), 191);
  EXPECT_EQ(CharAt(15, 9), 192);
  EXPECT_EQ(CharAt(59, 9), 217);
  for (int c = 16; c <= 58; ++c) {
    EXPECT_EQ(CharAt(c, 5), 196);
    EXPECT_EQ(CharAt(c, 9), 196);
  }
  for (int r = 6; r <= 8; ++r) {
    EXPECT_EQ(CharAt(15, r), 179);
    EXPECT_EQ(CharAt(59, r), 179);
    EXPECT_TRUE(AttrsAre(r, 15, 59, 0x1B));
  }
  // The box ends at column 59 and row 9, so its shadow takes row 10 below it and columns 60 and 61
  // beside it.
  EXPECT_TRUE(AttrsAre(10, 17, 61, 8));
  for (int r = 6; r <= 10; ++r) EXPECT_TRUE(AttrsAre(r, 60, 61, 8));
  EXPECT_TRUE(AttrsAre(10, 16, 16, 7)) << "the shadow starts two columns in";
  EXPECT_TRUE(AttrsAre(5, 60, 61, 7)) << "and one row down";
  screen::MoveCursor(70, 20);
  EXPECT_EQ(screen::CursorColumn(), 70) << "whole screen active afterwards";
}

TEST_F(Toolkit, NarrowBoxesGetCornersOnly) {
  screen::DrawBox(10, 10, 11, 11);
  EXPECT_EQ(CharAt(10, 10), 218);
  EXPECT_EQ(CharAt(11, 10), 191);
  EXPECT_EQ(CharAt(10, 11), 192);
  EXPECT_EQ(CharAt(11, 11), 217);
}

TEST_F(Toolkit, TitledBoxPutsTheTitleBetweenItsMarks) {
  screen::SetColours(15, 1);
  screen::DrawTitledBox(3, 3, 78, 20, " System Log ");
  // This title and the shorter one below both start at column 11, so the place does not depend on
  // the title's length.
  EXPECT_TRUE(RowsAre(3, {"┤ System Log ├"}, 10));
  EXPECT_TRUE(AttrsAre(3, 11, 22, 0x10)) << "black title on the box's blue";
  EXPECT_EQ(screen::CurrentAttribute, 0x10);

  support::FreshConsole(false);
  screen::CurrentAttribute = 0x0F;
  screen::DrawTitledBox(3, 3, 78, 20, " Error Log ");
  EXPECT_TRUE(AttrsAre(3, 11, 21, 0x07)) << "low intensity title in monochrome";
  EXPECT_EQ(screen::CurrentAttribute, 0x0F);
}

TEST_F(Toolkit, SavedScreenComesBackCellForCell) {
  // The low byte of i * 7 differs across 256 consecutive bytes, so a cell restored from a
  // neighbouring place, or with its two bytes swapped, shows up.
  for (int i = 0; i < platform::ScreenBytes; ++i)
    platform::ScreenMemory[i] = static_cast<std::uint8_t>(i * 7);
  screen::ScreenCopy before;
  screen::SaveScreenTo(before);
  screen::SaveScreen(1);
  screen::SetColours(7, 1);
  screen::DrawBox(5, 5, 60, 20);
  screen::WriteAt(1, 25, 4, 15, "status");
  screen::RestoreScreen(1);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), platform::ScreenMemory));
}

struct MessageCase {
  std::string Text;
  int Left, Right, TextColumn;
};

class MessageBoxGeometry : public support::ConsoleTest,
                           public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageBoxGeometry, BoxFitsTheTextAndTheScreenComesBack) {
  const MessageCase& m = GetParam();
  screen::ScreenCopy before;
  screen::SaveScreenTo(before);
  bool checked = false;
  // The checks have to run while the box is up, so they sit in the idle hook, which runs while
  // ShowMessage waits for a key. The flag makes them run once and queue a single key to end the
  // wait.
  platform::test::OnIdle([&] {
    if (checked) return;
    checked = true;
    EXPECT_EQ(CharAt(m.Left, 10), 218) << m.Text;
    EXPECT_EQ(CharAt(m.Right, 14), 217) << m.Text;
    std::string shown = m.Text.substr(0, 73);
    EXPECT_TRUE(RowsAre(12, {shown}, m.TextColumn));
    EXPECT_TRUE(AttrsAre(12, m.TextColumn, m.TextColumn + int(shown.size()) - 1, 0x1F));
    EXPECT_TRUE(AttrsAre(15, m.Left + 2, std::min(80, m.Right + 2), 8));
    platform::test::PushKey('x');
  });
  screen::ShowMessage(m.Text);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), platform::ScreenMemory));
  EXPECT_EQ(screen::CurrentAttribute, 0x1F) << "the box's colours stay set";
}

// Left and Right add up to 80 in each case. An odd 35 characters fill columns 23 to 57 with one
// blank on either side before the border; an even 22 fill 29 to 50 and get a second blank on the
// right. At 73 characters the shadow already reaches column 80.
INSTANTIATE_TEST_SUITE_P(
    Lengths, MessageBoxGeometry,
    ::testing::Values(MessageCase{"Information not found!", 27, 53, 29},  // even: 22
                      MessageCase{"SLCALLER.BBS not found", 27, 53, 29},
                      MessageCase{"Cannot view user without USERS.BBS!", 21, 59, 23},  // odd: 35
                      MessageCase{std::string(73, 'm'), 2, 78, 4},
                      MessageCase{std::string(90, 'l'), 2, 78, 4}));  // cut to 73

TEST_F(Toolkit, AskKeyReturnsTheKeyThatEndedTheWait) {
  platform::test::PushKey(screen::KeyDel);
  EXPECT_EQ(screen::AskKey("Press <del>"), screen::KeyDel);
  platform::test::PushScrollLock(true);
  EXPECT_EQ(screen::AskKey("Press <del>"), screen::ScrollLockChanged);
}

// The lock is compared with the state seen at an earlier read, not counted as events, so off and
// on between two reads goes unnoticed. A change is reported first, and the waiting key stays
// queued for the next call.
TEST_F(Toolkit, ReadKeyCodeReportsScrollLockChangesBeforeKeys) {
  EXPECT_EQ(screen::ReadKeyCode(), screen::NoKey);
  platform::test::PushScrollLock(true);
  platform::test::PushKey('a');
  EXPECT_EQ(screen::ReadKeyCode(), screen::ScrollLockChanged);
  EXPECT_EQ(screen::ReadKeyCode(), 'a');
  platform::test::PushScrollLock(false);
  platform::test::PushScrollLock(true);
  platform::test::PushKey(screen::KeyUp);
  EXPECT_EQ(screen::ReadKeyCode(), screen::KeyUp) << "on and off again is no change";
  platform::test::PushKey(0);
  EXPECT_EQ(screen::ReadKeyCode(), 0) << "a lone 0 with nothing after it";
  platform::test::PushKey(screen::KeyAltF3);
  EXPECT_EQ(screen::ReadKeyCode(), 361);
}

TEST_F(Toolkit, BreakEndsTheProgramAtTheNextConsoleOutput) {
  platform::test::RaiseBreak();
  EXPECT_EQ(support::ExitCodeOf([] { screen::WriteText("x"); }), 255);
  platform::test::RaiseBreak();
  EXPECT_EQ(support::ExitCodeOf([] { screen::ReadKeyCode(); }), 255);
}

// Data text: every byte is put as its glyph, the ones WriteText acts on included.
TEST_F(Toolkit, WriteGlyphsPutsEveryByteAsItsGlyph) {
  screen::SetColours(14, 1);
  screen::MoveCursor(10, 5);
  // The literal spells out 15 bytes; length 16 takes in its closing NUL, which gets a cell as
  // well. The cursor therefore ends at column 10 + 16 = 26.
  const std::string text("A\rB\nC\bD\aE\tF\x1bG\x7fH", 16);
  screen::WriteGlyphs(text);
  EXPECT_TRUE(RowsAre(5, {"A♪B◙C◘D•E○F←G⌂H"}, 10));
  EXPECT_TRUE(AttrsAre(5, 10, 25, 0x1E));
  EXPECT_EQ(screen::CursorColumn(), 26);
  EXPECT_EQ(screen::CursorRow(), 5);
  for (int row = 1; row <= 25; ++row) {
    if (row != 5) {
      EXPECT_TRUE(RowsAre(row, {std::string(80, ' ')})) << row;
    }
  }
  EXPECT_TRUE(RowsAre(5, {std::string(9, ' ')}));
  EXPECT_TRUE(AttrsAre(5, 1, 9, 0x07));
  EXPECT_TRUE(AttrsAre(5, 26, 80, 0x07));
}

TEST_F(Toolkit, WriteGlyphsWrapsAndScrollsLikeWriteText) {
  screen::SetWindow(5, 2, 7, 3);
  // Six glyphs fill the 3 by 2 window: a, b and the carriage return's glyph on top, the line
  // feed's glyph, c and d below. Filling the last cell scrolls the lower row up.
  screen::WriteGlyphs("ab\r\ncd");
  EXPECT_TRUE(RowsAre(2, {"◙cd", "   "}, 5));
  EXPECT_EQ(screen::CursorColumn(), 5);
  EXPECT_EQ(screen::CursorRow(), 3);
  EXPECT_EQ(CharAt(4, 2), ' ');
  EXPECT_EQ(CharAt(8, 2), ' ');
  // The program's own texts keep the console's rules.
  screen::WriteText("z\b\by\a\r\n");
  EXPECT_TRUE(RowsAre(2, {"y  ", "   "}, 5));
}

// A message carries names and paths: their control bytes show in the box, and
// the box is the one the same text without them gets, cell for cell.
TEST_F(Toolkit, AMessageShowsTheControlBytesOfItsTextAsGlyphs) {
  auto boxOf = [](const std::string& text) {
    screen::ScreenCopy shown{};
    bool seen = false;
    platform::test::OnIdle([&] {
      if (seen) return;
      screen::SaveScreenTo(shown);
      seen = true;
      platform::test::PushKey('x');
    });
    screen::ShowMessage(text);
    // The hook refers to shown and seen, which end with this call, so it is removed before they
    // do.
    platform::test::OnIdle(nullptr);
    EXPECT_TRUE(seen);
    return shown;
  };
  const screen::ScreenCopy plain = boxOf("Not found: C:/BBS/xNODEx/SLCALLER.BBS");
  // ShowMessage leaves its colours set, so the second box needs a fresh console to start from the
  // same state as the first.
  support::FreshConsole();
  const screen::ScreenCopy data = boxOf("Not found: C:/BBS/\rNODE\n/SLCALLER.BBS");
  int differing = 0;
  // A cell is two bytes, character and then attribute, so i steps over the characters. Both texts
  // have the same length, with an x in one where the other has a control byte, so just those two
  // cells may differ.
  for (std::size_t i = 0; i < plain.size(); i += 2) {
    EXPECT_EQ(data[i + 1], plain[i + 1]) << "attribute of cell " << i / 2;
    if (data[i] == plain[i]) continue;
    ++differing;
    EXPECT_EQ(plain[i], 'x') << "cell " << i / 2;
    EXPECT_TRUE(data[i] == '\r' || data[i] == '\n') << "cell " << i / 2;
    EXPECT_EQ(i / 2 / 80 + 1, 12u) << "on the text's row";
  }
  EXPECT_EQ(differing, 2);
}

}  // namespace
