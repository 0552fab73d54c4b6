// The status-line question, the in-window message, the clock and the field editor.
#include "screen/prompts.hpp"

#include "bbs/dates.hpp"
#include "platform/clock.hpp"
#include "screen/console.hpp"
#include "screen/toolkit.hpp"

namespace screen {
namespace {

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Pads with spaces so that a shorter text wipes what a longer one left behind; text wider than the
// field is not cut here.
void WritePadded(const std::string& text, int width) {
  WriteText(text);
  int pad = width - static_cast<int>(text.size());
  if (pad > 0) WriteText(' ', pad);
}

}  // namespace

bool AskYesNo(const std::string& question, char first, char second) {
  first = Upper(first);
  std::string prompt = " " + question + " (" + first + "/" + second + ") ";
  // Raised only after the prompt is built, so the second letter shows as it was passed: 'y' and
  // 'n' give "(Y/n)", with the Enter choice as a capital.
  second = Upper(second);
  int length = static_cast<int>(prompt.size());
  MoveCursor(2, StatusRow);
  WriteText(prompt);
  // Fills up to 78 cells from column 2, clearing older text: a prompt of 20 characters is followed
  // by 58 spaces.
  WriteText(' ', 78 - length);
  char answer;
  for (;;) {
    // The prompt starts in column 2, so this is its closing space: 20 characters fill columns 2 to
    // 21 and the cursor waits in 21.
    MoveCursor(length + 1, StatusRow);
    answer = Upper(static_cast<char>(ReadChar()));
    if (answer == 13) answer = first;
    if (answer == first || answer == second) break;
  }
  MoveCursor(2, StatusRow);
  WriteText(' ', 78);
  return answer == first;
}

void WindowMessage(int column, int row, int foreground, int background, const std::string& text) {
  WriteAt(column + 2, row + 2, foreground + 128, background, text);
  for (;;) {
    // ReadKeyCode returns at the latest with the next second, so the clock keeps running during
    // the wait without a busy loop.
    ShowClock(StatusClockColumn, StatusRow, StatusClockForeground, StatusClockBackground);
    int key = ReadKeyCode();
    if (key == KeyEnter || key == KeyEsc) return;
  }
}

void ShowClock(int column, int row, int foreground, int background) {
  platform::DateTime now = platform::Now();
  const int hourOfMonth = now.Day * 24 + now.Hour;
  // Catches a clock moved by whole hours: from 14:05 to 15:05 on day 3 the minute is equal, but 86
  // becomes 87 and it is drawn. A negative value means unknown and leaves the decision to the
  // minute.
  const bool sameHour = ClockHourOfMonth < 0 || ClockHourOfMonth == hourOfMonth;
  if (now.Minute == ClockMinute && sameHour && !ClockRedraw) return;
  // From here the cursor and the current colours are changed and not put back; a caller that
  // writes afterwards must set its own.
  HighIntensity();
  SetColours(foreground, background);
  MoveCursor(column, row);
  WriteText(bbs::TwoDigits(now.Day) + "." + bbs::TwoDigits(now.Month));
  MoveCursor(column + 11, row);
  WriteText(bbs::TwoDigits(now.Hour) + ":" + bbs::TwoDigits(now.Minute));
  ClockMinute = now.Minute;
  ClockHourOfMonth = hourOfMonth;
  ClockRedraw = false;
}

// A negative width becomes 0 before the cast, which would otherwise turn it into a huge limit.
FieldEditor::FieldEditor(const std::string& defaultText, int width)
    : Default(defaultText), Limit(static_cast<std::size_t>(width > 0 ? width : 0)) {
  Text = defaultText.substr(0, Limit);
}

FieldEditor::Outcome FieldEditor::Take(std::uint8_t c, std::uint8_t scan) {
  Outcome outcome = Outcome::Editing;
  if (c >= 32) {
    // Only a character typed as the very first key clears the default. Any other key, such as an
    // arrow, ends FirstKey below, and the default can then be edited.
    if (FirstKey) {
      Text.clear();
      Point = 0;
    }
    if (Text.size() < Limit) {
      Text.insert(Point, 1, static_cast<char>(c));
      ++Point;
    }
  } else if (c == 8) {
    if (Point > 0) {
      Text.erase(Point - 1, 1);
      --Point;
    }
  } else if (c == 13) {
    outcome = Outcome::Entered;
  } else if (c == 27) {
    // Default was stored uncut, so Esc also returns the part that did not fit the field.
    Text = Default;
    outcome = Outcome::Escaped;
  } else if (c == 0) {
    // Scan codes: 75 left, 77 right, 71 Home, 79 End, 83 Del. Point stays between 0 and the text's
    // length.
    switch (scan) {
      case 75:
        if (Point > 0) --Point;
        break;
      case 77:
        if (Point < Text.size()) ++Point;
        break;
      case 71:
        Point = 0;
        break;
      case 79:
        Point = Text.size();
        break;
      case 83:
        if (Point < Text.size()) Text.erase(Point, 1);
        break;
      default:
        break;
    }
  }
  FirstKey = false;
  return outcome;
}

constexpr std::uint8_t KeyTab = 9;

std::string EditField(const std::string& defaultText, int column, int row, int width,
                      int foreground, int background, const std::function<void()>& onTab) {
  FieldEditor field(defaultText, width);
  FieldEscaped = false;
  for (;;) {
    // Place and colours are set anew on each turn, since onTab may have changed them.
    MoveCursor(column, row);
    SetBackground(background);
    SetForeground(foreground);
    WritePadded(field.Text, width);
    MoveCursor(column + static_cast<int>(field.Point), row);
    std::uint8_t c = ReadChar();
    // Handled before Take, so Tab does not use up FirstKey and the next character still replaces
    // the default.
    if (c == KeyTab && onTab) {
      onTab();
      continue;
    }
    // The scan code is fetched only after a 0; left unread, it would be taken as a typed character
    // on the next turn.
    FieldEditor::Outcome outcome = field.Take(c, c == 0 ? ReadChar() : 0);
    if (outcome == FieldEditor::Outcome::Entered) {
      MoveCursor(column, row);
      WritePadded(field.Text, width);
      break;
    }
    if (outcome == FieldEditor::Outcome::Escaped) {
      FieldEscaped = true;
      break;
    }
  }
  NormalAttribute();
  return field.Text;
}

}  // namespace screen
