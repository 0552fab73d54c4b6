// The status-line question, the message inside a viewer, the clock, the field editor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace screen {

// Makes the next ShowClock draw at once.
inline bool ClockRedraw = false;
// The minute ShowClock drew last.
inline int ClockMinute = 0;
// The day and hour it drew last (day * 24 + hour; -1: not known, only the
// minute counts), so a clock put on by whole hours or days is drawn too.
inline int ClockHourOfMonth = -1;

// Asks on the status line; true for the first letter or Enter.
bool AskYesNo(const std::string& question, char first, char second);

// Blinking text inside a viewer's box; waits for Enter or Esc.
void WindowMessage(int column, int row, int foreground, int background, const std::string& text);

// DD.MM at the column and HH:MM eleven columns on, when the minute changed.
void ShowClock(int column, int row, int foreground, int background);

// The status line at the foot of every screen, and the place and colours of the
// clock on it (under the key bar's "Date   .   Time   :").
constexpr int StatusRow = 25;
constexpr int StatusClockColumn = 63;
// A note on the status line stands in columns 2 to 57, before the date and
// time that the clock draws from column 58 on ("Date DD.MM Time HH:MM").
constexpr int StatusNoteColumn = 2, StatusNoteLastColumn = 57;
constexpr int StatusClockForeground = 4;
constexpr int StatusClockBackground = 15;

// The one-line field's text and cursor as the keys change them; EditField draws it.
struct FieldEditor {
  enum class Outcome { Editing, Entered, Escaped };

  // A default wider than the field is edited only as far as the field goes; Esc
  // gives it back whole.
  FieldEditor(const std::string& defaultText, int width);

  // One key: a character, or 0 with the extended key's scan code. The first key
  // that types replaces the default.
  Outcome Take(std::uint8_t c, std::uint8_t scan = 0);

  std::string Default;
  std::string Text;
  std::size_t Point = 0;  // the cursor, from 0
  std::size_t Limit = 0;  // the field's width
  bool FirstKey = true;
};

// True when the last EditField was left with Esc.
inline bool FieldEscaped = false;

// A one-line input field; returns the text (the default on Esc). Tab, which
// the field leaves free, runs onTab when given, and the editing goes on.
std::string EditField(const std::string& defaultText, int column, int row, int width,
                      int foreground, int background, const std::function<void()>& onTab = {});

}  // namespace screen
