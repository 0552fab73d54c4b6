// A pseudo-terminal with libvterm on the master side: the program under test sees
// a real terminal, the test reads back exact cells and colours.
#include "e2e/pty_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// Runs a program in a forked child on a pseudo-terminal and lets a test drive it through the
// master side. Output flows from Pump into both Raw and libvterm's screen, which the text and cell
// readers query; keys and libvterm's own replies go back through WriteBack. Nothing reads in the
// background, so the screen advances only while a waiting call pumps, and a test has to wait
// before it looks. Start creates the Session that the other calls share, and Finish releases it,
// after which the pointer is dead.
extern char** environ;

namespace e2e {

struct Session {
  pid_t Pid = 0;
  int Master = -1;
  VTerm* Term = nullptr;
  VTermScreen* Screen = nullptr;
  std::string Raw;
  // Kept apart from Reaped, because output can end while the process is still to be collected, and
  // the process can end with output still unread.
  bool Closed = false;  // the slave side has gone: nothing more to read
  bool Reaped = false;
  int ExitCode = -1;
  int Columns = 80;
  int Rows = 25;
  termios Initial{};
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr int PumpSliceMs = 20;

// Clamped at 0 because poll takes a negative timeout as "wait forever". Less than a whole
// millisecond left already counts as expired.
int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

std::string ModesText(const termios& t) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%x:%x:%x:%x", static_cast<unsigned>(t.c_iflag),
                static_cast<unsigned>(t.c_oflag), static_cast<unsigned>(t.c_cflag),
                static_cast<unsigned>(t.c_lflag));
  std::string text = buffer;
  for (cc_t c : t.c_cc) {
    std::snprintf(buffer, sizeof buffer, ":%x", static_cast<unsigned>(c));
    text += buffer;
  }
  return text;
}

// Example: the box line U+2500 takes the three-byte branch and becomes E2 94 80.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// libvterm's answers to the program's queries go back as the terminal's replies.
void WriteBack(const char* bytes, std::size_t length, void* user) {
  auto* session = static_cast<Session*>(user);
  // A write may take only part of the bytes, so the loop goes on from where it stopped.
  while (length > 0) {
    ssize_t n = write(session->Master, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Reads what is there (waiting up to waitMs for the first byte); true if any came.
bool Pump(Session* s, int waitMs) {
  if (s->Closed) return false;
  pollfd p{s->Master, POLLIN, 0};
  int ready = poll(&p, 1, waitMs);
  if (ready <= 0) return false;
  bool got = false;
  char buffer[8192];
  // Reads until EAGAIN, which relies on the O_NONBLOCK that Start sets; on a blocking descriptor
  // the read after the last byte would hang.
  for (;;) {
    ssize_t n = read(s->Master, buffer, sizeof buffer);
    if (n > 0) {
      s->Raw.append(buffer, static_cast<std::size_t>(n));
      // May call WriteBack before it returns, so the program's queries are answered only while the
      // test pumps.
      vterm_input_write(s->Term, buffer, static_cast<std::size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    s->Closed = true;  // EIO: every slave descriptor is closed
    break;
  }
  vterm_screen_flush_damage(s->Screen);
  return got;
}

void Reap(Session* s, bool wait) {
  if (s->Reaped || s->Pid <= 0) return;
  int status = 0;
  pid_t r = waitpid(s->Pid, &status, wait ? 0 : WNOHANG);
  // With WNOHANG the result is 0 while the child still runs; the state then stays untouched for a
  // later try.
  if (r != s->Pid) return;
  s->Reaped = true;
  // A normal exit keeps its own code, a signal gives 128 plus its number: SIGTERM (15) shows as
  // 143.
  if (WIFEXITED(status))
    s->ExitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    s->ExitCode = 128 + WTERMSIG(status);
}

bool DroppedFromEnvironment(const std::string& name) {
  static const char* const exact[] = {"TARN", "NO_COLOR", "COLUMNS",  "LINES", "TMUX",
                                      "STY",  "LANG",     "LANGUAGE", "TERM",  "TERMINFO"};
  for (const char* e : exact)
    if (name == e) return true;
  return name.rfind("TOV_", 0) == 0 || name.rfind("LC_", 0) == 0;
}

// Runs in the child after the fork. Failures leave through _exit, so the exit handlers and stdio
// buffers inherited from the test process are not run or flushed a second time; the perror text
// lands on the pseudo-terminal.
[[noreturn]] void RunChild(const Options& options) {
  // Names are collected first, because unsetenv changes the environ array that the loop is
  // walking.
  std::vector<std::string> names;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (DroppedFromEnvironment(name)) names.push_back(name);
  }
  for (const auto& name : names) unsetenv(name.c_str());
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("TERM", options.Term.c_str(), 1);
  // Applied last, so a test can set again what was dropped above, or override TERM and LC_ALL.
  for (const auto& [name, value] : options.Env) {
    if (value.empty())
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str(), 1);
  }
  if (!options.WorkingDirectory.empty() && chdir(options.WorkingDirectory.c_str()) != 0) {
    std::perror("chdir");
    _exit(126);
  }
  std::string program = options.Program.empty() ? TOV_BINARY : options.Program;
  std::vector<char*> argv;
  argv.push_back(program.data());
  // The copy is complete before pointers into it are taken, so they stay valid up to execv.
  std::vector<std::string> arguments = options.Arguments;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (options.FileSizeLimit > 0) {
    rlimit limit{options.FileSizeLimit, options.FileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      std::perror("setrlimit");
      _exit(126);
    }
  }
  // An ignored signal stays ignored across exec, so the defaults are put back whatever the test
  // runner had set.
  signal(SIGINT, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  execv(program.c_str(), argv.data());
  std::perror("execv");
  _exit(127);
}

}  // namespace

Session* Start(const Options& options) {
  auto* s = new Session;
  s->Columns = options.Columns;
  s->Rows = options.Rows;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.Columns);
  size.ws_row = static_cast<unsigned short>(options.Rows);
  int slave = -1;
  if (openpty(&s->Master, &slave, nullptr, nullptr, &size) != 0) {
    delete s;
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  // Taken before the fork, so the program cannot have touched the modes yet.
  tcgetattr(slave, &s->Initial);
  // Close-on-exec keeps these descriptors out of other programs the test starts; a stray slave
  // copy would keep the master from seeing the end of output.
  fcntl(s->Master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);

  s->Term = vterm_new(options.Rows, options.Columns);
  vterm_set_utf8(s->Term, 1);
  vterm_output_set_callback(s->Term, WriteBack, s);
  s->Screen = vterm_obtain_screen(s->Term);
  vterm_screen_enable_altscreen(s->Screen, 1);
  vterm_screen_reset(s->Screen, 1);

  s->Pid = fork();
  if (s->Pid < 0) {
    // Saved first, since close and Finish may overwrite errno.
    int error = errno;
    close(slave);
    Finish(s);
    throw std::runtime_error(std::string("fork: ") + std::strerror(error));
  }
  if (s->Pid == 0) {
    close(s->Master);
    // Makes the slave the controlling terminal and standard input, output and error, so that a
    // Ctrl-C byte can become SIGINT and closing the master a SIGHUP.
    if (login_tty(slave) != 0) _exit(126);
    RunChild(options);
  }
  // The parent's copy has to go, or the master would never report that the last slave descriptor
  // was closed.
  close(slave);
  fcntl(s->Master, F_SETFL, fcntl(s->Master, F_GETFL) | O_NONBLOCK);
  return s;
}

void Send(Session* s, const std::string& bytes) {
  WriteBack(bytes.data(), bytes.size(), s);
}

bool WaitForText(Session* s, const std::string& text, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Looks before pumping, so text already on the screen returns at once, even if it was there
    // before the last key was sent.
    if (ScreenText(s).find(text) != std::string::npos) return true;
    if (MsLeft(deadline) == 0 || s->Closed) {
      Pump(s, 0);
      return ScreenText(s).find(text) != std::string::npos;
    }
    Pump(s, std::min(PumpSliceMs, MsLeft(deadline)));
  }
}

void WaitQuiet(Session* s, int quietMs, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto lastChange = Clock::now();
  while (MsLeft(deadline) > 0 && !s->Closed) {
    // Any output restarts the quiet period, even if it leaves the cells looking the same. Running
    // into the time-out returns just as quiet does.
    if (Pump(s, PumpSliceMs)) lastChange = Clock::now();
    if (Clock::now() - lastChange >= std::chrono::milliseconds(quietMs)) return;
  }
}

std::string Row(Session* s, int row) {
  return Text(s, 1, row, s->Columns);
}

std::string Text(Session* s, int column, int row, int length) {
  std::string text;
  // Stops at the right edge, so the result may hold fewer cells than asked for.
  for (int c = column; c < column + length && c <= s->Columns; ++c) {
    Cell cell = CellAt(s, c, row);
    text += cell.Text.empty() ? " " : cell.Text;
  }
  return text;
}

std::string ScreenText(Session* s) {
  std::string text;
  for (int row = 1; row <= s->Rows; ++row) text += Row(s, row) + "\n";
  return text;
}

Cell CellAt(Session* s, int column, int row) {
  Cell cell;
  VTermScreenCell v{};
  // Callers count from 1 and libvterm from 0: column 1, row 1 is {0, 0}. A position off the screen
  // gives a default Cell.
  VTermPos pos{row - 1, column - 1};
  if (!vterm_screen_get_cell(s->Screen, pos, &v)) return cell;
  // The right half of a wide glyph holds (uint32_t)-1: no text of its own.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && v.chars[i] && v.chars[i] <= 0x10FFFF; ++i)
    AppendUtf8(cell.Text, v.chars[i]);
  // Only indexed colours are recorded; a default or direct RGB colour leaves -1.
  if (!VTERM_COLOR_IS_DEFAULT_FG(&v.fg) && VTERM_COLOR_IS_INDEXED(&v.fg))
    cell.Foreground = v.fg.indexed.idx;
  if (!VTERM_COLOR_IS_DEFAULT_BG(&v.bg) && VTERM_COLOR_IS_INDEXED(&v.bg))
    cell.Background = v.bg.indexed.idx;
  cell.Bold = v.attrs.bold;
  cell.Blink = v.attrs.blink;
  cell.Underline = v.attrs.underline != 0;
  cell.Reverse = v.attrs.reverse;
  return cell;
}

int WaitExit(Session* s, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Keeps pumping while it waits, since a program blocked on a full terminal buffer could never
  // exit.
  while (!s->Reaped) {
    Reap(s, false);
    if (s->Reaped) break;
    if (MsLeft(deadline) == 0) return -1;
    if (s->Closed)
      poll(nullptr, 0, PumpSliceMs);  // output is over; the process is ending
    else
      Pump(s, std::min(PumpSliceMs, MsLeft(deadline)));
  }
  // Collects what was written just before the end, so RawOutput includes the last lines.
  while (Pump(s, 0)) {
  }
  return s->ExitCode;
}

const std::string& RawOutput(Session* s) {
  return s->Raw;
}

void Finish(Session* s) {
  if (!s) return;
  // The Pid > 0 test matters after a failed fork: kill with -1 would signal every process the user
  // may signal. A reaped id is skipped because the system may have reused it.
  if (s->Pid > 0 && !s->Reaped) {
    kill(s->Pid, SIGKILL);
    Reap(s, true);
  }
  if (s->Master >= 0) close(s->Master);
  if (s->Term) vterm_free(s->Term);
  delete s;
}

std::string InitialTerminalModes(Session* s) {
  return ModesText(s->Initial);
}

std::string TerminalModes(Session* s) {
  // On Linux the master side reads and sets the slave's modes.
  termios now{};
  // The error text differs from any modes text, so a comparison with the initial modes fails
  // visibly.
  if (tcgetattr(s->Master, &now) != 0) return std::string("tcgetattr: ") + std::strerror(errno);
  return ModesText(now);
}

void Resize(Session* s, int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  s->Columns = columns;
  s->Rows = rows;
  // Done before the ioctl, whose SIGWINCH makes the program redraw: the new output then meets a
  // screen of the right size.
  vterm_set_size(s->Term, rows, columns);
  ioctl(s->Master, TIOCSWINSZ, &size);
}

int ProcessId(Session* s) {
  return s->Reaped ? 0 : static_cast<int>(s->Pid);
}

void CloseTerminal(Session* s) {
  if (s->Master >= 0) close(s->Master);
  // Keeps Finish from closing the same descriptor number twice.
  s->Master = -1;
  s->Closed = true;
}

std::vector<Cell> Snapshot(Session* s) {
  std::vector<Cell> cells;
  // Fixed at 80x25 whatever the session's size: 2000 cells less the 16 in row 25, columns 63 to
  // 78, leaves 1984.
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      if (row != 25 || column < 63 || column > 78) {
        Cell cell = CellAt(s, column, row);
        // Assigning " " here trips g++ 12's -Wrestrict at -O3.
        if (cell.Text.empty()) cell.Text.push_back(' ');
        cells.push_back(cell);
      }
  return cells;
}

bool SameCells(const std::vector<Cell>& a, const std::vector<Cell>& b) {
  // Cells are compared by index, so both lists must come from the same walk over the screen.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Cell& x = a[i];
    const Cell& y = b[i];
    if (x.Text != y.Text || x.Foreground != y.Foreground || x.Background != y.Background ||
        x.Bold != y.Bold || x.Blink != y.Blink || x.Underline != y.Underline ||
        x.Reverse != y.Reverse)
      return false;
  }
  return true;
}

}  // namespace e2e
