/*
 * Drives the yes/no question, the edit field, the clock and the window message with scripted keys,
 * then reads back the cells, attributes and cursor they leave. Keys are queued before each call,
 * since a wait that outlasts the script throws ScriptExhausted. EditField is tested as a whole on
 * the screen, while FieldEditor takes keys one at a time, so its text and cursor can be checked
 * mid-edit. The escape flag, colour mode and redraw flag are globals, so the order of calls within
 * a test matters.
 */
#include "screen/prompts.hpp"

#include <gtest/gtest.h>

#include "platform/headless.hpp"
#include "screen/console.hpp"
#include "screen/toolkit.hpp"
#include "support/screen_test.hpp"

namespace {

using platform::test::PushChars;
using platform::test::PushKey;
using support::AttrsAre;
using support::RowsAre;

class Prompts : public support::ConsoleTest {};

struct AnswerCase {
  std::string Keys;
  bool Expected;
};

class AskYesNoAnswers : public support::ConsoleTest,
                        public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AskYesNoAnswers, FirstLetterAndEnterMeanYes) {
  PushChars(GetParam().Keys);
  EXPECT_EQ(screen::AskYesNo("Quit?", 'y', 'n'), GetParam().Expected) << GetParam().Keys;
}

// Enter counts as yes, and keys that answer nothing are skipped: after Esc and q the y still
// decides. The last case sends an extended key, 0 and then H, before the n; the explicit length 3
// keeps the bytes after the NUL, which a plain literal would drop.
INSTANTIATE_TEST_SUITE_P(Keys, AskYesNoAnswers,
                         ::testing::Values(AnswerCase{"y", true}, AnswerCase{"Y", true},
                                           AnswerCase{"\r", true}, AnswerCase{"n", false},
                                           AnswerCase{"N", false}, AnswerCase{"\x1bqy", true},
                                           AnswerCase{std::string("\0Hn", 3), false}));

TEST_F(Prompts, AskYesNoWaitsWithTheCursorOnThePromptsLastCharacter) {
  screen::SetColours(4, 15);
  // An empty script makes the question's wait visible: it throws while waiting.
  EXPECT_THROW(screen::AskYesNo("Quit?", 'y', 'n'), platform::test::ScriptExhausted);
  // The prompt is 13 characters long, so it fills columns 2 to 14, and 65 blanks carry the row on
  // to column 79. That puts the capital Y in column 10 and the waiting cursor in column 14.
  EXPECT_TRUE(RowsAre(25, {" Quit? (Y/n) " + std::string(65, ' ')}, 2));
  EXPECT_EQ(platform::test::CharAt(80, 25), ' ');
  EXPECT_EQ(support::Text(25, 10, 10), "Y");
  EXPECT_TRUE(AttrsAre(25, 2, 79, 0x74));
  EXPECT_EQ(platform::test::CursorColumn(), 14);
  EXPECT_EQ(platform::test::CursorRow(), 25);
}

struct FieldCase {
  std::vector<int> Keys;
  std::string Expected;
};

class EditFieldCases : public support::ConsoleTest,
                       public ::testing::WithParamInterface<FieldCase> {};

TEST_P(EditFieldCases, EditsLikeTheNodeNumberField) {
  platform::test::PushKeys(GetParam().Keys);
  EXPECT_EQ(screen::EditField("0", 37, 14, 5, 15, 1), GetParam().Expected);
}

// A first typed character replaces the default, but End before it keeps the default for editing,
// hence 012. Enter on an emptied field returns the empty string, not the default. Typing inserts:
// 12, Home, 9 makes 912, Right moves past the 1, and backspace removes that 1, leaving 92.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditFieldCases,
    ::testing::Values(FieldCase{{'1', '2', 13}, "12"},
                      FieldCase{{screen::KeyEnd, '1', '2', 13}, "012"},
                      FieldCase{{'5', '7', 8, 27}, "0"},  // Esc after editing gives the default
                      FieldCase{{'1', '2', '3', '4', '5', '6', 13}, "12345"},
                      FieldCase{{8, 13}, "0"},  // Backspace at the start
                      FieldCase{{screen::KeyEnd, screen::KeyDel, 13}, "0"},  // Del at the end
                      FieldCase{{screen::KeyDel, 13}, ""},
                      FieldCase{{'1', '2', screen::KeyHome, '9', screen::KeyRight, 8, 13}, "92"},
                      FieldCase{{13}, "0"}));

// The key handling alone, without a screen: text, cursor and how the field ends.
struct EditorCase {
  std::string Default;
  int Width;
  std::vector<int> Keys;  // KeyCodes: an extended key is 255 + its scan code
  std::string Text;
  std::size_t Point;
  screen::FieldEditor::Outcome Last;
};

class FieldEditorCases : public ::testing::TestWithParam<EditorCase> {};

TEST_P(FieldEditorCases, KeysChangeTheTextAndCursor) {
  const EditorCase& test = GetParam();
  screen::FieldEditor field(test.Default, test.Width);
  screen::FieldEditor::Outcome last = screen::FieldEditor::Outcome::Editing;
  for (int key : test.Keys) {
    // An ASSERT, so the test returns here and no key is fed to a field that has ended.
    ASSERT_EQ(last, screen::FieldEditor::Outcome::Editing) << "a key after the field ended";
    // Codes above 255 are split into the two bytes of an extended key, 0 and then the scan code.
    last = key > 255 ? field.Take(0, static_cast<std::uint8_t>(key - 255))
                     : field.Take(static_cast<std::uint8_t>(key));
  }
  EXPECT_EQ(field.Text, test.Text);
  EXPECT_EQ(field.Point, test.Point);
  EXPECT_EQ(last, test.Last);
}

using Outcome = screen::FieldEditor::Outcome;
// Enter cuts the default to the width, so abcdefg at width 3 gives abc, yet Esc brings back the
// full default and leaves the cursor where it was. Byte 7 changes no text but uses up the
// first-key replacement, so the 1 is inserted before the 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, FieldEditorCases,
    ::testing::Values(
        EditorCase{"0", 5, {}, "0", 0, Outcome::Editing},
        EditorCase{"0", 5, {'1', '2'}, "12", 2, Outcome::Editing},
        EditorCase{"0", 5, {screen::KeyEnd, '1'}, "01", 2, Outcome::Editing},
        EditorCase{"0", 5, {screen::KeyRight, screen::KeyRight}, "0", 1, Outcome::Editing},
        EditorCase{"abc", 5, {screen::KeyEnd, screen::KeyLeft, 8}, "ac", 1, Outcome::Editing},
        EditorCase{
            "abc", 5, {screen::KeyEnd, screen::KeyHome, screen::KeyDel}, "bc", 0, Outcome::Editing},
        EditorCase{"abc", 5, {screen::KeyLeft, 8, screen::KeyF1}, "abc", 0, Outcome::Editing},
        EditorCase{"0", 5, {7, '1'}, "10", 1, Outcome::Editing},  // a control key counts as first
        EditorCase{"abcdefg", 3, {13}, "abc", 0, Outcome::Entered},
        EditorCase{"abcdefg", 3, {'x', 27}, "abcdefg", 1, Outcome::Escaped},
        EditorCase{"", 0, {'x', 13}, "", 0, Outcome::Entered}));

TEST_F(Prompts, EditFieldSaysWhetherItWasLeftWithEsc) {
  platform::test::PushKeys({'7', 27});
  EXPECT_EQ(screen::EditField("12", 37, 14, 5, 15, 1), "12");
  EXPECT_TRUE(screen::FieldEscaped);
  EXPECT_TRUE(RowsAre(14, {"7    "}, 37)) << "Esc leaves the field as it was last drawn";
  platform::test::PushKeys({'7', 13});
  EXPECT_EQ(screen::EditField("12", 37, 14, 5, 15, 1), "7");
  EXPECT_FALSE(screen::FieldEscaped);
}

TEST_F(Prompts, EditFieldDrawsInItsColoursAndRestoresTheNormalAttribute) {
  screen::ColourMode = false;  // the field sets its colours whatever the mode
  platform::test::PushKeys({'4', 13});
  screen::EditField("0", 37, 14, 5, 15, 1);
  EXPECT_TRUE(RowsAre(14, {"4    "}, 37));
  EXPECT_TRUE(AttrsAre(14, 37, 41, 0x1F));
  EXPECT_EQ(screen::CurrentAttribute, 7);
}

TEST_F(Prompts, ClockDrawsWhenTheMinuteChangesOrWhenAsked) {
  platform::test::SetClock({1994, 7, 3, 14, 5, 0});
  screen::ShowClock(screen::StatusClockColumn, screen::StatusRow, screen::StatusClockForeground,
                    screen::StatusClockBackground);
  EXPECT_TRUE(RowsAre(25, {"03.07      14:05"}, 63));
  EXPECT_TRUE(AttrsAre(25, 63, 67, 0x74))
      << "red on light grey: the foreground replaces the intensity";

  // The marker overwrites the date, so a redraw within the same minute would show.
  screen::WriteAt(63, 25, 7, 0, "xxxxx");
  platform::test::SetClock({1994, 7, 3, 14, 5, 59});
  screen::ShowClock(screen::StatusClockColumn, screen::StatusRow, screen::StatusClockForeground,
                    screen::StatusClockBackground);
  EXPECT_TRUE(RowsAre(25, {"xxxxx"}, 63)) << "same minute: nothing drawn";

  // Setting the flag forces one drawing although the minute is unchanged; ShowClock then clears
  // it.
  screen::ClockRedraw = true;
  screen::ShowClock(screen::StatusClockColumn, screen::StatusRow, screen::StatusClockForeground,
                    screen::StatusClockBackground);
  EXPECT_TRUE(RowsAre(25, {"03.07"}, 63));
  EXPECT_FALSE(screen::ClockRedraw);

  // The redraw flag is off again, so the new minute alone causes this drawing. The time starts 11
  // columns after the date, at 74, and the hour keeps its leading zero.
  platform::test::SetClock({1994, 7, 3, 9, 6, 0});
  screen::ShowClock(screen::StatusClockColumn, screen::StatusRow, screen::StatusClockForeground,
                    screen::StatusClockBackground);
  EXPECT_TRUE(RowsAre(25, {"09:06"}, 74));
}

TEST_F(Prompts, WindowMessageBlinksAndWaitsForEnterOrEsc) {
  // The a, b and space must be read and passed over; ending on one of them would leave keys in the
  // queue for the KeysLeft check to find.
  platform::test::PushChars("ab ");
  PushKey(27);
  screen::WindowMessage(3, 3, 14, 1, "SYSTEM.LOG not found!");
  EXPECT_TRUE(RowsAre(5, {"SYSTEM.LOG not found!"}, 5));
  EXPECT_TRUE(AttrsAre(5, 5, 25, 0x80 | 0x10 | 14));
  EXPECT_EQ(platform::test::KeysLeft(), 0u);
}

}  // namespace
