// The real terminal backend's output for a window whose lines move, read back
// through libvterm in this process: after every update the terminal must show
// the in-memory 80x25 screen cell for cell, whether the terminal said it knows
// left and right margins (the rows are scrolled within them) or not (curses
// alone); and one line of scrolling costs few bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/attributes.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"

namespace {

using platform::ScreenColumns;
using platform::ScreenMemory;
using platform::ScreenRows;

// A pseudo-terminal made tov's standard input and output, its other side read
// into libvterm; libvterm's answers go back as the terminal's input when asked.
struct Terminal {
  int Master = -1, Slave = -1, SavedIn = -1, SavedOut = -1;
  VTerm* Term = nullptr;
  VTermScreen* Screen = nullptr;
  bool Answers = true;  // libvterm's answers reach tov
  long long Bytes = 0;  // read from tov so far
  std::string Last;     // what the last Read read

  Terminal() {
    winsize size{};
    size.ws_col = ScreenColumns;
    size.ws_row = ScreenRows;
    if (openpty(&Master, &Slave, nullptr, nullptr, &size) != 0) std::abort();
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    Term = vterm_new(ScreenRows, ScreenColumns);
    vterm_set_utf8(Term, 1);
    vterm_output_set_callback(Term, &Terminal::Answer, this);
    Screen = vterm_obtain_screen(Term);
    vterm_screen_enable_altscreen(Screen, 1);
    vterm_screen_reset(Screen, 1);
    std::fflush(stdout);
    SavedIn = dup(STDIN_FILENO);
    SavedOut = dup(STDOUT_FILENO);
    dup2(Slave, STDIN_FILENO);
    dup2(Slave, STDOUT_FILENO);
  }
  ~Terminal() {
    platform::StopConsole();
    Read();
    dup2(SavedIn, STDIN_FILENO);
    dup2(SavedOut, STDOUT_FILENO);
    close(SavedIn);
    close(SavedOut);
    close(Slave);
    close(Master);
    vterm_free(Term);
  }
  static void Answer(const char* bytes, size_t length, void* self) {
    auto* terminal = static_cast<Terminal*>(self);
    if (terminal->Answers && write(terminal->Master, bytes, length) < 0) std::abort();
  }
  // Everything tov has sent until it pauses; its byte count.
  long long Read() {
    long long got = 0;
    Last.clear();
    char buffer[65536];
    for (;;) {
      pollfd p{Master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) break;
      const ssize_t n = read(Master, buffer, sizeof buffer);
      if (n <= 0) break;
      vterm_input_write(Term, buffer, static_cast<size_t>(n));
      Last.append(buffer, static_cast<std::size_t>(n));
      got += n;
    }
    Bytes += got;
    return got;
  }
};

// A window as the viewers draw one: a frame, rows of text inside it, a shadow,
// a background pattern around it and a status line.
constexpr int Top = 5, Rows = 14, Left = 20, Width = 40;  // the text, 1-based

void Put(int column, int row, std::uint8_t c, std::uint8_t attribute) {
  const int at = platform::CellIndex(column, row);
  ScreenMemory[at] = c;
  ScreenMemory[at + 1] = attribute;
}

std::string Line(int n) {
  const char* kinds[] = {"Date    : 10-13-93 02:14:07", "Version : Tarnwick 2.10, node 1",
                         "Error   : Carrier lost during a Zmodem upload, entry ",
                         "Module  : TRANSFER", ""};
  std::string text = kinds[n % 5];
  if (n % 5 == 2) text += std::to_string(n / 5);
  return text;
}

// The window from line `first` on; a match marked in other colours on line
// `marked`, if shown; the status line with the position, if asked.
void DrawWindow(int first, int marked = -1, bool position = true) {
  for (int row = 1; row <= ScreenRows; ++row)
    for (int column = 1; column <= ScreenColumns; ++column) Put(column, row, 0xB0, 0x17);
  for (int row = Top - 2; row <= Top + Rows; ++row)
    for (int column = Left - 2; column <= Left + Width + 1; ++column) {
      const bool edge = row == Top - 2 || row == Top + Rows;
      const bool side = column == Left - 2 || column == Left + Width + 1;
      Put(column, row, edge ? 0xC4 : side ? 0xB3 : ' ', edge || side ? 0x60 : 0x6E);
    }
  for (int row = Top - 1; row <= Top + Rows + 1; ++row) {
    Put(Left + Width + 2, row, ' ', 0x08);
    Put(Left + Width + 3, row, ' ', 0x08);
  }
  for (int i = 0; i < Rows; ++i) {
    const std::string text = Line(first + i);
    for (std::size_t k = 0; k < text.size() && k < Width; ++k)
      Put(Left + static_cast<int>(k), Top + i, static_cast<std::uint8_t>(text[k]),
          first + i == marked && k >= 10 && k < 17 ? 0x4E : 0x6E);
  }
  const std::string status =
      (position ? " Line " + std::to_string(first) : std::string(" Lines")) + "   \xB3 F1 Help";
  for (int column = 1; column <= ScreenColumns; ++column)
    Put(column, ScreenRows,
        column - 1 < static_cast<int>(status.size()) ? static_cast<std::uint8_t>(status[column - 1])
                                                     : ' ',
        0x70);
}

// How a cell is to show: its glyph always, its background always, its
// foreground and attributes where it has a glyph (a blank looks the same in
// any of them). Light grey and black may show as the terminal's defaults.
std::string Difference(const Terminal& terminal) {
  for (int row = 1; row <= ScreenRows; ++row)
    for (int column = 1; column <= ScreenColumns; ++column) {
      const int at = platform::CellIndex(column, row);
      const char32_t want = platform::Cp437ToUnicode(ScreenMemory[at]);
      const platform::TerminalStyle style = platform::StyleOf(ScreenMemory[at + 1], 16);
      VTermScreenCell cell{};
      vterm_screen_get_cell(terminal.Screen, VTermPos{row - 1, column - 1}, &cell);
      const char32_t got = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      auto index = [](const VTermColor& colour, bool foreground) {
        const bool standard =
            foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour);
        return standard ? (foreground ? 7 : 0) : colour.indexed.idx;
      };
      const bool glyph = want != U' ';
      const bool same =
          got == want && index(cell.bg, false) == style.Background &&
          (!glyph || (index(cell.fg, true) == style.Foreground && cell.attrs.bold == style.Bold &&
                      cell.attrs.blink == style.Blink && cell.attrs.reverse == style.Reverse));
      if (!same)
        return "column " + std::to_string(column) + ", row " + std::to_string(row) + ": U+" +
               std::to_string(static_cast<unsigned>(got)) + " in " +
               std::to_string(index(cell.fg, true)) + " on " +
               std::to_string(index(cell.bg, false)) + ", wanted U+" +
               std::to_string(static_cast<unsigned>(want)) + " in " +
               std::to_string(style.Foreground) + " on " + std::to_string(style.Background);
    }
  return {};
}

// Bytes as they can be read in a message: ESC as \e, other controls as ^X.
std::string Visible(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == 27)
      text += "\\e";
    else if (static_cast<unsigned char>(c) < 32)
      text += std::string("^") + static_cast<char>(c + 64);
    else
      text += c;
  }
  return text;
}

struct Step {
  const char* Name;
  int First;
  int Marked;
  bool Position;  // the status line shows the position, so it changes too
};

// Moves of one line and of several both ways, a jump, a mark in the row that
// comes in, a move back over it; lines one after another with nothing else
// changing (the terminal's scroll settings are then left for the next line),
// and a change beside them that has them put back first.
const Step Steps[] = {{"down", 1, -1, true},
                      {"down again", 2, -1, true},
                      {"up", 1, -1, true},
                      {"page down", 8, -1, true},
                      {"page up", 2, -1, true},
                      {"three down", 5, -1, true},
                      {"marked row comes in", 6, 19, true},
                      {"the mark goes", 7, -1, true},
                      {"far away", 400, -1, true},
                      {"up there", 399, -1, true},
                      {"down alone", 400, -1, false},
                      {"down alone again", 401, -1, false},
                      {"up alone", 400, -1, false},
                      {"marked alone", 401, 414, false},
                      {"the status line beside a line", 402, -1, true},
                      {"alone once more", 403, -1, false},
                      {"home", 0, -1, true}};

// The terminal, the console started on it and the first screen drawn. What a
// test finds goes into Problems and is checked once the terminal is closed:
// until then this program's standard output is the pseudo-terminal's.
struct Session {
  Terminal Screen;
  std::vector<std::string> Problems;
  explicit Session(bool answers) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    Screen.Answers = answers;
    platform::StartConsole(true);
    Screen.Read();
    platform::KeyWaiting();  // takes the terminal's answer, if any
  }
  // Draws, updates the terminal and compares; the bytes sent.
  long long Show(const std::string& what, int first, int marked, bool position) {
    DrawWindow(first, marked, position);
    platform::Flush();
    const long long sent = Screen.Read();
    if (std::string difference = Difference(Screen); !difference.empty())
      Problems.push_back(what + ": " + difference);
    return sent;
  }
};

class ScrollOutput : public ::testing::TestWithParam<bool> {};

TEST_P(ScrollOutput, TheTerminalShowsTheScreenAfterEveryMove) {
  std::vector<std::string> problems;
  {
    Session session(GetParam());
    session.Show("the first screen", 0, -1, true);
    for (const Step& step : Steps) session.Show(step.Name, step.First, step.Marked, step.Position);
    problems = session.Problems;
  }
  EXPECT_EQ(problems, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(MarginsKnownOrNot, ScrollOutput, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Margins" : "CursesAlone"; });

// A window moved by one line sends the row that comes in and at most this many
// bytes besides: the first line the scroll region, margins and colours set and
// the cursor put back, each line after it the cursor's moves alone, and with a
// status line that counts the lines, its changed cells in their colours too.
// Curses alone sends every row of the window again.
constexpr long long MostBesidesTheFirstRow = 60, MostBesidesTheNextRows = 24,
                    MostBesidesWithTheStatusLine = 60;

TEST(ScrollOutputBytes, OneLineOfScrollingSendsLittleMoreThanTheRowThatComesIn) {
  std::vector<std::string> problems;
  {
    Session session(true);
    session.Show("the first screen", 0, -1, false);
    for (int first = 1; first <= 20; ++first) {
      const bool position = first > 10;
      const long long sent = session.Show("line " + std::to_string(first), first, -1, position);
      const auto row =
          static_cast<long long>(std::min<std::size_t>(Line(first + Rows - 1).size(), Width));
      const long long most = row + (position     ? MostBesidesWithTheStatusLine
                                    : first == 1 ? MostBesidesTheFirstRow
                                                 : MostBesidesTheNextRows);
      // At line 11 the status line's whole text changes: not a line's cost.
      if (sent > most && first != 11)
        session.Problems.push_back("line " + std::to_string(first) + ": " + std::to_string(sent) +
                                   " bytes, at most " + std::to_string(most) + ": " +
                                   Visible(session.Screen.Last));
    }
    problems = session.Problems;
  }
  EXPECT_EQ(problems, std::vector<std::string>{});
}

}  // namespace
