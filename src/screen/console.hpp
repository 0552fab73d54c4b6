// The console layer over the screen memory: a window, a cursor, the current
// attribute, text output, and the keyboard characters.
#pragma once

#include <cstdint>
#include <string_view>

namespace screen {

// False in the black-and-white and monochrome modes: no colour is set then.
inline bool ColourMode = true;

// The attribute of the cell under the cursor when the program started.
inline std::uint8_t StartAttribute = 7;

// The attribute every write and clear uses.
inline std::uint8_t CurrentAttribute = 7;

// Makes the rectangle (screen columns and rows from 1, inclusive) the active
// window and puts the cursor at its top-left cell; a bad rectangle is ignored.
void SetWindow(int left, int top, int right, int bottom);

// Fills the active window with spaces in the current attribute; cursor home.
void ClearWindow();

// Spaces from the cursor to the window's right edge; the cursor stays.
void ClearToLineEnd();

// Moves the cursor (relative to the window); a position outside it is ignored.
void MoveCursor(int column, int row);

// Writes text at the cursor, acting on 7, 8, 10 and 13 and scrolling the window.
void WriteText(std::string_view text);

// Writes n - 1 spaces and then the character (the character alone for n <= 1).
void WriteText(char character, int width);

// Writes text read from the BBS's files at the cursor: every byte shows as its
// glyph, 7, 8, 10 and 13 included, so a damaged name never moves the cursor.
// Wraps and scrolls at the window's edge as WriteText does.
void WriteGlyphs(std::string_view text);

// The cursor's screen column and row (from 1).
int CursorColumn();
int CursorRow();

void SetForeground(int colour);
void SetBackground(int colour);
void HighIntensity();
void LowIntensity();
void NormalAttribute();

// True when a character is waiting, the second half of an extended key included.
bool KeyWaiting();

// Waits for one character: an extended key gives 0, then its scan code.
std::uint8_t ReadChar();

// Puts the console back to the start state (whole-screen window, cursor home,
// attribute 7); for start-up and tests.
void ResetConsole();

}  // namespace screen
