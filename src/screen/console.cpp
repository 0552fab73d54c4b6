// The console layer: everything writes into the platform's screen memory, so the
// screen copies and shadows always see what console output wrote.
#include "screen/console.hpp"

#include "platform/console.hpp"

namespace screen {
namespace {

struct Window {
  int Left = 1, Top = 1, Right = platform::ScreenColumns, Bottom = platform::ScreenRows;
};

// The cursor is kept in screen coordinates and inside Active by every move here; Put and Cell
// check no range themselves.
struct ConsoleState {
  Window Active;
  int X = 1;  // cursor, screen column
  int Y = 1;  // cursor, screen row
};

ConsoleState Console;

std::uint8_t* Cell(int column, int row) {
  return &platform::ScreenMemory[platform::CellIndex(column, row)];
}

void Put(int column, int row, std::uint8_t character) {
  std::uint8_t* cell = Cell(column, row);
  cell[0] = character;
  cell[1] = CurrentAttribute;
}

void ScrollWindowUp() {
  const Window& w = Console.Active;
  // Top to bottom, since each row must be copied up before it is overwritten. A window of one row
  // is just blanked.
  for (int row = w.Top; row < w.Bottom; ++row)
    for (int column = w.Left; column <= w.Right; ++column) {
      Cell(column, row)[0] = Cell(column, row + 1)[0];
      Cell(column, row)[1] = Cell(column, row + 1)[1];
    }
  for (int column = w.Left; column <= w.Right; ++column) Put(column, w.Bottom, ' ');
}

// The column stays, so starting a new line at the left edge takes 13 as well as 10.
void LineFeed() {
  if (Console.Y < Console.Active.Bottom)
    ++Console.Y;
  else
    ScrollWindowUp();
}

// Wraps as soon as the right edge is filled, not at the next character, so writing the window's
// bottom right cell scrolls it at once.
void WriteGlyph(std::uint8_t c) {
  Put(Console.X, Console.Y, c);
  if (Console.X < Console.Active.Right) {
    ++Console.X;
  } else {
    Console.X = Console.Active.Left;
    LineFeed();
  }
}

void WriteOne(std::uint8_t c) {
  switch (c) {
    case 7:
      return;  // the bell is not a glyph
    case 8:
      // Steps back without erasing, and stops at the left edge rather than going up a row.
      if (Console.X > Console.Active.Left) --Console.X;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      Console.X = Console.Active.Left;
      return;
    default:
      WriteGlyph(c);
      return;
  }
}

void ShowCursor() {
  platform::PlaceCursor(Console.X, Console.Y);
}

}  // namespace

void SetWindow(int left, int top, int right, int bottom) {
  // A bad rectangle leaves the old window and cursor as they were.
  if (left > right || top > bottom || left < 1 || top < 1 || right > platform::ScreenColumns ||
      bottom > platform::ScreenRows)
    return;
  Console.Active = {left, top, right, bottom};
  Console.X = left;
  Console.Y = top;
  ShowCursor();
}

void ClearWindow() {
  platform::CheckBreak();
  const Window& w = Console.Active;
  for (int row = w.Top; row <= w.Bottom; ++row)
    for (int column = w.Left; column <= w.Right; ++column) Put(column, row, ' ');
  Console.X = w.Left;
  Console.Y = w.Top;
  ShowCursor();
}

void ClearToLineEnd() {
  platform::CheckBreak();
  for (int column = Console.X; column <= Console.Active.Right; ++column)
    Put(column, Console.Y, ' ');
}

void MoveCursor(int column, int row) {
  // Arguments count from 1 inside the window: with Left 10, column 3 is screen column 12.
  int x = Console.Active.Left + column - 1;
  int y = Console.Active.Top + row - 1;
  if (column < 1 || row < 1 || x > Console.Active.Right || y > Console.Active.Bottom) return;
  Console.X = x;
  Console.Y = y;
  ShowCursor();
}

void WriteText(std::string_view text) {
  platform::CheckBreak();
  for (char c : text) WriteOne(static_cast<std::uint8_t>(c));
  ShowCursor();
}

void WriteText(char character, int width) {
  platform::CheckBreak();
  // Width 5 gives four blanks, then the character; 1 or less gives the character alone.
  for (int i = 1; i < width; ++i) WriteOne(' ');
  WriteOne(static_cast<std::uint8_t>(character));
  ShowCursor();
}

// Bypasses WriteOne, so 7, 8, 10 and 13 are drawn as characters instead of acting.
void WriteGlyphs(std::string_view text) {
  platform::CheckBreak();
  for (char c : text) WriteGlyph(static_cast<std::uint8_t>(c));
  ShowCursor();
}

int CursorColumn() {
  return Console.X;
}
int CursorRow() {
  return Console.Y;
}

void SetForeground(int colour) {
  std::uint8_t attribute = CurrentAttribute & 0x70;
  attribute |= static_cast<std::uint8_t>(colour & 0x0F);
  // Colours from 16 up blink: 20 over attribute 0x1F keeps 0x10, adds 4, and ends as 0x94.
  if (colour >= 16) attribute |= 0x80;
  CurrentAttribute = attribute;
}

void SetBackground(int colour) {
  // Only three bits fit, so 9 becomes 1; foreground and blink bit are kept.
  CurrentAttribute = static_cast<std::uint8_t>((CurrentAttribute & 0x8F) | ((colour & 7) << 4));
}

void HighIntensity() {
  CurrentAttribute |= 0x08;
}
void LowIntensity() {
  CurrentAttribute &= static_cast<std::uint8_t>(~0x08);
}
void NormalAttribute() {
  CurrentAttribute = StartAttribute & 0x7F;
}

bool KeyWaiting() {
  platform::CheckBreak();
  return platform::KeyWaiting();
}

std::uint8_t ReadChar() {
  platform::CheckBreak();
  ShowCursor();
  std::uint8_t c = platform::ReadChar();
  // Checked again because a break may arrive while the read waits.
  platform::CheckBreak();
  return c;
}

void ResetConsole() {
  Console = ConsoleState{};
  // Keeps the blink bit of StartAttribute, which NormalAttribute drops.
  CurrentAttribute = StartAttribute;
  ShowCursor();
}

}  // namespace screen
