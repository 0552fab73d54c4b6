// The real tov in an 80x25 pseudo-terminal, its output read back through libvterm.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct Cell {
  std::string Text;  // the glyph as UTF-8 ("" shows as a space)
  // The terminal's palette index 0-15 in ANSI order (red and blue swapped against
  // the PC's: PC 11 light cyan is 14, PC 1 blue is 4), -1 the terminal's default.
  // Attribute 7 (light grey on black) shows as the default colours.
  int Foreground = -1;
  int Background = -1;
  bool Bold = false, Blink = false, Underline = false, Reverse = false;
};

struct Session;  // opaque

struct Options {
  std::vector<std::string> Arguments;  // after the program name
  // Set (an empty value unsets). The program starts from this process's
  // environment without TARN, NO_COLOR, TOV_*, COLUMNS, LINES, TMUX, STY and the
  // locale variables, and with LC_ALL=C.UTF-8, so what a test gets is what it sets.
  std::map<std::string, std::string> Env;
  std::string WorkingDirectory;  // empty: inherit
  std::string Term = "xterm-256color";
  int Columns = 80;
  int Rows = 25;
  std::string Program;  // empty: the tov binary
  // The largest file the program may write (RLIMIT_FSIZE, as `ulimit -f`), in
  // bytes; 0 leaves the limit as it is.
  unsigned long FileSizeLimit = 0;
};

// Starts the program in a new pseudo-terminal.
Session* Start(const Options& options);
// Sends bytes as the keyboard would.
void Send(Session* session, const std::string& bytes);
// Waits until the text shows anywhere on the screen; false on time-out.
bool WaitForText(Session* session, const std::string& text, int timeoutMs = 5000);
// Waits until the screen stops changing for quietMs.
void WaitQuiet(Session* session, int quietMs = 150, int timeoutMs = 5000);
// One screen row (1..Rows) as UTF-8 text, trailing blanks kept.
std::string Row(Session* session, int row);
// The glyphs of `length` cells from column, row on, as UTF-8. Counts cells, not
// bytes: a box line left of the text is three bytes but one cell.
std::string Text(Session* session, int column, int row, int length);
std::string ScreenText(Session* session);
Cell CellAt(Session* session, int column, int row);
// Waits for the program to end; its exit code, 128+signal, or -1 on time-out.
int WaitExit(Session* session, int timeoutMs = 5000);
// Everything the program wrote, raw.
const std::string& RawOutput(Session* session);
// Ends it (if still running) and frees everything.
void Finish(Session* session);

// The pseudo-terminal's modes (termios) as text in the manner of `stty -g`: as
// they were before the program started, and as they are now (still readable
// after the program has ended, so a test can see it left the terminal as found).
std::string InitialTerminalModes(Session* session);
std::string TerminalModes(Session* session);
// Changes the terminal's size (the program gets SIGWINCH), and libvterm's with it.
void Resize(Session* session, int columns, int rows);
// The program's process id (0 once it has ended and been reaped).
int ProcessId(Session* session);

// Closes the terminal under the program, as when its window is closed or the
// line drops: the master side goes, the program gets SIGHUP and reads the end.
// Nothing more can be read or sent afterwards; WaitExit still reaps it.
void CloseTerminal(Session* session);

// Every cell but the clock's (the minute may turn while a test runs). A blank
// that was written and one that was erased in the same colours look alike; after
// a full repaint the terminal erases the blanks, so both count as a space.
std::vector<Cell> Snapshot(Session* session);
// The same glyphs, colours and attributes in every cell.
bool SameCells(const std::vector<Cell>& a, const std::vector<Cell>& b);

}  // namespace e2e
