// The status-line question, the message inside a viewer, the clock, the field editor.
#pragma once

#include <string>

namespace screen {

// Makes the next ShowClock draw at once.
inline bool ClockRedraw = false;
// The minute ShowClock drew last.
inline int ClockMinute = 0;

// Asks on the status line; true for the first letter or Enter.
bool AskYesNo(const std::string& question, char first, char second);

// Blinking text inside a viewer's box; waits for Enter or Esc.
void WindowMessage(int column, int row, int foreground, int background, const std::string& text);

// DD.MM at the column and HH:MM eleven columns on, when the minute changed.
void ShowClock(int column, int row, int foreground, int background);

// True when the last EditField was left with Esc.
inline bool FieldEscaped = false;

// A one-line input field; returns the text (the default on Esc).
std::string EditField(const std::string& defaultText, int column, int row, int width,
                      int foreground, int background);

}  // namespace screen
