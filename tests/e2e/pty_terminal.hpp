// The real tov in an 80x25 pseudo-terminal, its output read back through libvterm.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct Cell {
  std::string Text;   // the glyph as UTF-8 ("" shows as a space)
  int Foreground = -1;  // palette index 0-15, -1 default
  int Background = -1;
  bool Bold = false, Blink = false, Underline = false, Reverse = false;
};

struct Session;  // opaque

struct Options {
  std::vector<std::string> Arguments;          // after the program name
  std::map<std::string, std::string> Env;      // set (an empty value unsets)
  std::string WorkingDirectory;                // empty: inherit
  std::string Term = "xterm-256color";
  int Columns = 80;
  int Rows = 25;
  std::string Program;                         // empty: the tov binary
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
std::string ScreenText(Session* session);
Cell CellAt(Session* session, int column, int row);
// Waits for the program to end; its exit code, 128+signal, or -1 on time-out.
int WaitExit(Session* session, int timeoutMs = 5000);
// Everything the program wrote, raw.
const std::string& RawOutput(Session* session);
// Ends it (if still running) and frees everything.
void Finish(Session* session);

}  // namespace e2e
