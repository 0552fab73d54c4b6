// The PC text console as tov sees it: 4000 bytes of screen memory, a cursor, keys.
// Two implementations exist, chosen at link time: the terminal (ncursesw) for tov
// and a headless one for tests. Everything above this layer draws into
// ScreenMemory and reads keys through these calls only.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int ScreenBytes = ScreenColumns * ScreenRows * 2;

// The screen memory in PC layout: per cell a character byte, then an attribute byte.
extern std::uint8_t ScreenMemory[ScreenBytes];

// Where a cell's character byte is in ScreenMemory (column and row from 1); its
// attribute byte follows it.
constexpr int CellIndex(int column, int row) {
  return ((row - 1) * ScreenColumns + (column - 1)) * 2;
}

// What the console can show, found before the terminal is touched.
struct DisplayInfo {
  int Columns = 0;
  int Rows = 0;
  int Colours = 0;                // colours the terminal offers (0 when none)
  bool ColourAllowed = false;     // at least 8 colours and NO_COLOR unset or empty
  std::uint16_t DisplayMode = 0;  // the PC text-mode number (0, 2, 3, 7, +256 for more rows)
  std::string Problem;            // set when the terminal cannot be used at all
};

// Looks at the terminal without changing it.
DisplayInfo ProbeDisplay();

// Takes over the terminal (raw keys, colours, signal handling). Screen memory starts
// as spaces in attribute 7 with the cursor at the top-left cell.
void StartConsole(bool colour);

// Gives the terminal back as it was. Safe to call more than once.
void StopConsole() noexcept;

// Ends the process with the code: terminal restored first. With leaveScreen the
// screen's text rows above the cursor stay behind on the terminal (the exit banner).
[[noreturn]] void Exit(int code, bool leaveScreen = false);

// Where the terminal's cursor shows (screen column and row from 1).
void PlaceCursor(int column, int row);

// 1 block, 2 the usual underline cursor, 3 hidden.
void ShowCursorShape(int shape);

// Rings the terminal's bell.
void Bell();
// Sends the cells that changed since the last call to the terminal.
void Flush();

// Ends the program with exit code 255 if Ctrl-Break (Ctrl-C, SIGINT, SIGTERM,
// SIGHUP) has been seen, or 128 + N after another ending signal N; the undo steps
// run first. Called by every console input and output.
void CheckBreak();

// True when a character of the key stream is waiting (never waits itself).
bool KeyWaiting();

// Waits for and returns the next character of the key stream: an extended key
// gives 0 and then its scan code.
std::uint8_t ReadChar();

// Sleeps until a key arrives or the next full second of the clock, whichever
// is first; flushes the screen before it sleeps. Never spins.
void IdleUntilKeyOrNextSecond();

// The Scroll Lock state as the keyboard reports it (fixed where it cannot).
bool ScrollLockOn();

}  // namespace platform
