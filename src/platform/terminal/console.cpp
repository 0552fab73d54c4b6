// The PC console on a real terminal, over ncursesw. The screen memory is the
// truth: Flush copies the cells that changed since the last one to curses and
// lets it update the terminal. Keys are read from the terminal descriptor and
// decoded here (curses' own key reading stays off), so the Esc delay, the xterm
// modifier sequences and Ctrl-C as a byte are under our control.
#define NCURSES_WIDECHAR 1
#include "platform/console.hpp"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "platform/attributes.hpp"
#include "platform/console_hooks.hpp"
#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "platform/key_decoder.hpp"
#include "platform/terminal/terminal.hpp"

namespace platform {

// The console's own: each backend holds the screen memory it shows.
std::uint8_t ScreenMemory[ScreenBytes];

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int InputFd = STDIN_FILENO;
constexpr int OutputFd = STDOUT_FILENO;
constexpr int EscDelayMs = 25;  // long enough for a sequence, short enough to feel immediate
constexpr int ScrollLockPollMs = 100;
constexpr std::uint8_t BlankAttribute = 7;
constexpr short DefaultPair = 0;
constexpr short WhiteOnBlackPair = 7 * 8 + 0;  // its number goes to black on black
// The notice of a too small terminal comes in two parts, so that the request
// stays whole on a narrow terminal.
constexpr const char* TooSmallNeed = "tov needs a terminal of at least 80 columns and 25 rows:";
constexpr const char* TooSmallAsk = "please enlarge it";

struct TerminalState {
  bool Started = false;
  SCREEN* Screen = nullptr;
  bool Utf8 = false;
  int Colours = 0;  // 16, 8, or 0 for the monochrome rendering
  bool AlternateScreen = false;
  termios Saved{};
  bool SavedValid = false;
  std::string ClearBytes;  // clears the screen after curses has ended (no alternate screen)

  std::uint8_t Sent[ScreenBytes] = {};
  bool SentValid = false;  // false: the next Flush repaints every cell
  attr_t Attributes[256] = {};
  short Pairs[256] = {};

  int CursorColumn = 1, CursorRow = 1, CursorShape = 2;
  bool TooSmall = false;

  KeyDecoder Decoder;
  int SuspendChar = -1;  // the shell's suspend key (stty susp, Ctrl-Z), -1 when it has none
  // A block of rows moved by one is scrolled by the terminal within left and
  // right margins, when its terminfo entry has them and it says, asked at
  // start, that it knows them (many terminals that call themselves xterm do not).
  bool MarginsAsked = false;
  bool MarginsWork = false;
  // The scroll region, margins and pen of the last block scrolled are left set
  // while nothing but that block changes (the cursor staying where it is), so
  // that line after line costs little more than the line; anything else puts
  // them back first.
  bool ScrollOpen = false;
  std::uint8_t OpenPen = 0;
  int OpenTop = 0, OpenBottom = 0, OpenLeft = 0, OpenRight = 0;
  int SentCursorRow = 0, SentCursorColumn = 0, SentCursorShape = -1;  // as last given to curses
  std::string Pending;   // bytes read but not yet decoded
  bool Waiting = false;  // Pending starts with an incomplete sequence
  SteadyClock::time_point WaitingSince;
  std::deque<std::uint8_t> Keys;  // the decoded key stream
  int WakeRead = -1;
};

TerminalState State;

// Ctrl-Break's exit code, which SIGINT, SIGTERM, SIGHUP and a gone terminal share.
constexpr int BreakExitCode = 255;
// Signals of a fault in tov itself: the terminal is given back from the handler
// and the signal then takes its default course (a core where that is the default).
constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// Written by signal handlers, read by the main line: the exit code the next
// console input or output ends with, 0 while nothing asks for an end.
volatile sig_atomic_t BreakSeen = 0;
volatile sig_atomic_t ResizeSeen = 0;
// Job control: a stop asked for (SIGTSTP, or the suspend key read as a byte), and
// a continue after any stop, SIGSTOP included, after which the shell has had the
// terminal in its own modes.
volatile sig_atomic_t StopSeen = 0;
volatile sig_atomic_t ContinueSeen = 0;
bool SuspendKeySeen = false;
int WakeWrite = -1;
// What a crash handler writes to give the terminal back (filled at start).
char EmergencyBytes[256] = {};
std::size_t EmergencyLength = 0;
termios EmergencyModes{};
volatile sig_atomic_t EmergencyReady = 0;

// Writes all of the bytes to the terminal, going on after a signal.
void WriteAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{fd, POLLOUT, 0};
      poll(&out, 1, 100);
    } else if (n == 0 || errno != EINTR) {
      return;  // the terminal has gone: the next input ends the program
    }
  }
}

void Wake() {
  int saved = errno;
  if (WakeWrite >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(WakeWrite, &byte, 1);
  }
  errno = saved;
}

void OnBreakSignal(int) {
  if (!BreakSeen) BreakSeen = BreakExitCode;
  Wake();
}

// The first signal that asked for an end gives the exit code.
void OnOtherEndingSignal(int sig) {
  if (!BreakSeen) BreakSeen = 128 + sig;
  Wake();
}

void OnResizeSignal(int) {
  ResizeSeen = 1;
  Wake();
}

void OnStopSignal(int) {
  StopSeen = 1;
  Wake();
}

void OnContinueSignal(int) {
  ContinueSeen = 1;
  Wake();
}

// A crash must not leave the terminal raw: restore it, then die as we would have.
void OnFatalSignal(int sig) {
  if (EmergencyReady) {
    tcsetattr(InputFd, TCSANOW, &EmergencyModes);
    [[maybe_unused]] ssize_t ignored = write(OutputFd, EmergencyBytes, EmergencyLength);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void Handle(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

void InstallSignalHandlers() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) Handle(sig, OnBreakSignal, SA_RESTART);
  Handle(SIGWINCH, OnResizeSignal, SA_RESTART);
  // In place of curses' own handler, which redraws and sets its modes from inside
  // the handler, even while a child program has the terminal.
  Handle(SIGTSTP, OnStopSignal, SA_RESTART);
  Handle(SIGCONT, OnContinueSignal, SA_RESTART);
  Handle(SIGPIPE, SIG_IGN, 0);  // a printer pipe that closes early is a failure text, not death
  for (int sig : terminal::OtherEndingSignals) Handle(sig, OnOtherEndingSignal, SA_RESTART);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Handle(sig, OnOtherEndingSignal, SA_RESTART);
  for (int sig : FaultSignals) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    // Leave a sanitizer's or debugger's handler in place.
    if (current.sa_handler == SIG_DFL) Handle(sig, OnFatalSignal, SA_RESETHAND);
  }
}

std::string Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  // Padding ("$<5>") is for tputs; the raw string is written without it.
  std::string text = value;
  for (std::size_t at; (at = text.find("$<")) != std::string::npos;) {
    std::size_t end = text.find('>', at);
    text.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }
  return text;
}

// A terminfo string filled with one or two numbers.
std::string Filled(const std::string& format, int first, int second = 0) {
  char* filled = tiparm(format.c_str(), first, second);
  return filled == nullptr ? std::string() : std::string(filled);
}

void PrepareEmergencyRestore() {
  // Margins and a scroll region tov may have left set go first, once it uses them.
  std::string region = State.MarginsWork ? Capability("csr") : std::string();
  if (!region.empty()) region = Capability("mgc") + Filled(region, 0, LINES - 1);
  std::string bytes = region + Capability("sgr0") + Capability("cnorm") + Capability("rmcup");
  EmergencyReady = 0;
  EmergencyLength = std::min(bytes.size(), sizeof EmergencyBytes);
  std::memcpy(EmergencyBytes, bytes.data(), EmergencyLength);
  if (State.SavedValid) EmergencyModes = State.Saved;
  EmergencyReady = State.SavedValid ? 1 : 0;
}

// Colour pair of an ANSI foreground and background. The pair of light grey on
// black is pair 0, the terminal's own default colours (assume_default_colors);
// black on black takes the number that pair would have had.
short PairOf(int foreground, int background) {
  auto pair = static_cast<short>(foreground * 8 + background);
  if (pair == WhiteOnBlackPair) return DefaultPair;
  if (pair == DefaultPair) return WhiteOnBlackPair;
  return pair;
}

void SetUpColours(bool colour) {
  State.Colours = 0;
  if (!colour || !has_colors() || start_color() != OK) return;
  const bool sixteen = COLORS >= 16 && COLOR_PAIRS >= 16 * 8;
  if (!sixteen && COLOR_PAIRS < 8 * 8) return;
  State.Colours = sixteen ? 16 : 8;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int foreground = 0; foreground < State.Colours; ++foreground)
    for (int background = 0; background < 8; ++background) {
      short pair = PairOf(foreground, background);
      if (pair != DefaultPair)
        init_pair(pair, static_cast<short>(foreground), static_cast<short>(background));
    }
}

void PrepareAttributes() {
  for (int a = 0; a < 256; ++a) {
    TerminalStyle style = StyleOf(static_cast<std::uint8_t>(a), State.Colours);
    attr_t attributes = A_NORMAL;
    if (style.Bold) attributes |= A_BOLD;
    if (style.Blink) attributes |= A_BLINK;
    if (style.Underline) attributes |= A_UNDERLINE;
    if (style.Reverse) attributes |= A_REVERSE;
    if (style.Dim) attributes |= A_DIM;
    State.Attributes[a] = attributes;
    State.Pairs[a] = State.Colours ? PairOf(style.Foreground, style.Background) : DefaultPair;
  }
}

// Without UTF-8 only ASCII is sure to show; the line and block characters come
// from the terminal's alternate character set, double lines as single ones.
chtype AlternateGlyph(std::uint8_t c) {
  if (c == 0) return ' ';
  if (c >= 32 && c < 127) return c;
  switch (c) {
    case 179:
    case 186:
      return ACS_VLINE;
    case 196:
    case 205:
      return ACS_HLINE;
    case 180:
    case 181:
    case 182:
    case 185:
      return ACS_RTEE;
    case 195:
    case 198:
    case 199:
    case 204:
      return ACS_LTEE;
    case 193:
    case 202:
    case 207:
    case 208:
      return ACS_BTEE;
    case 194:
    case 203:
    case 209:
    case 210:
      return ACS_TTEE;
    case 197:
    case 206:
    case 215:
    case 216:
      return ACS_PLUS;
    case 191:
    case 183:
    case 184:
    case 187:
      return ACS_URCORNER;
    case 192:
    case 200:
    case 211:
    case 212:
      return ACS_LLCORNER;
    case 217:
    case 188:
    case 189:
    case 190:
      return ACS_LRCORNER;
    case 218:
    case 201:
    case 213:
    case 214:
      return ACS_ULCORNER;
    case 176:
      return ACS_BOARD;
    case 177:
    case 178:
      return ACS_CKBOARD;
    case 219:
      return ACS_BLOCK;
    case 24:
    case 30:
      return ACS_UARROW;
    case 25:
    case 31:
      return ACS_DARROW;
    case 26:
    case 16:
      return ACS_RARROW;
    case 27:
    case 17:
      return ACS_LARROW;
    case 4:
      return ACS_DIAMOND;
    case 7:
    case 249:
    case 250:
      return ACS_BULLET;
    case 248:
      return ACS_DEGREE;
    case 241:
      return ACS_PLMINUS;
    case 242:
      return ACS_GEQUAL;
    case 243:
      return ACS_LEQUAL;
    case 227:
      return ACS_PI;
    case 156:
      return ACS_STERLING;
    default:
      return '?';
  }
}

void DrawCell(int index, WINDOW* window = stdscr) {
  const std::uint8_t c = ScreenMemory[index * 2];
  const std::uint8_t a = ScreenMemory[index * 2 + 1];
  const int row = index / ScreenColumns;
  const int column = index % ScreenColumns;
  if (State.Utf8) {
    wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(c)), 0};
    cchar_t cell;
    setcchar(&cell, text, State.Attributes[a], State.Pairs[a], nullptr);
    mvwadd_wch(window, row, column, &cell);  // ERR in the last cell of the terminal, yet drawn
  } else {
    mvwaddch(window, row, column,
             AlternateGlyph(c) | State.Attributes[a] | COLOR_PAIR(State.Pairs[a]));
  }
}

// Breaks a text between words into lines of at most width characters; a word
// longer than that is cut. (term.h defines `lines` and `columns` as macros.)
void WrapWords(const std::string& text, std::size_t width, std::vector<std::string>& out) {
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word.substr(0, width);
  }
  if (!line.empty()) out.push_back(line);
}

// The notice laid out for a terminal of this size: one line when it fits, else
// each part on lines of its own.
std::vector<std::string> TooSmallNoticeLines(int width, int height) {
  const std::string ask = std::string(TooSmallAsk) + " (it has " + std::to_string(width) + " by " +
                          std::to_string(height) + ").";
  const auto lineWidth = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> notice;
  const std::string whole = std::string(TooSmallNeed) + " " + ask;
  if (whole.size() <= lineWidth) {
    notice.push_back(whole);
  } else {
    WrapWords(TooSmallNeed, lineWidth, notice);
    WrapWords(ask, lineWidth, notice);
  }
  return notice;
}

void ShowTooSmallNotice() {
  erase();
  attrset(A_NORMAL);
  std::vector<std::string> notice = TooSmallNoticeLines(COLS, LINES);
  for (int row = 0; row < LINES && row < static_cast<int>(notice.size()); ++row)
    mvaddnstr(row, 0, notice[static_cast<std::size_t>(row)].c_str(), COLS);
  curs_set(0);
  refresh();
}

// Takes on a new terminal size after SIGWINCH (or a child program).
void TakeNewSize() {
  if (!ResizeSeen) return;
  ResizeSeen = 0;
  winsize size{};
  if (ioctl(OutputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  State.TooSmall = LINES < ScreenRows || COLS < ScreenColumns;
  State.SentValid = false;
  clearok(curscr, TRUE);
  if (State.TooSmall) ShowTooSmallNotice();
}

int CursorVisibility(int shape) {
  switch (shape) {
    case 1:
      return 2;  // block: "very visible"
    case 3:
      return 0;
    default:
      return 1;
  }
}

void DrainWakePipe() {
  char buffer[64];
  while (read(State.WakeRead, buffer, sizeof buffer) > 0) {
  }
}

// Reads what the terminal has sent, waiting up to timeoutMs for it (-1: until
// input, a signal, or the end of the terminal); a watched file that changes
// ends the wait too.
void ReadInput(int timeoutMs) {
  pollfd fds[3] = {
      {InputFd, POLLIN, 0}, {State.WakeRead, POLLIN, 0}, {terminal::WatchDescriptor(), POLLIN, 0}};
  const int ready = poll(fds, 3, terminal::WatchWaitLimitMs(timeoutMs));
  if (ready > 0 && fds[2].revents) terminal::TakeWatchEvents();
  terminal::LookAtWatches();
  if (ready <= 0) return;
  if (fds[1].revents) DrainWakePipe();
  if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return;
  char buffer[512];
  ssize_t n = read(InputFd, buffer, sizeof buffer);
  if (n > 0) {
    // The suspend key acts wherever it stands, as the terminal driver's would.
    for (ssize_t i = 0; i < n; ++i) {
      if (static_cast<unsigned char>(buffer[i]) == State.SuspendChar)
        SuspendKeySeen = true;
      else
        State.Pending += buffer[i];
    }
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    if (!BreakSeen) BreakSeen = BreakExitCode;  // the terminal has gone: end as on SIGHUP
  }
}

std::size_t TakeMarginsReplies(std::string& pending);

void DecodeKeys(bool final) {
  std::vector<std::uint8_t> out;
  while (!State.Pending.empty()) {
    std::size_t used = 0;
    bool breakByte = false;
    DecodeResult result = DecodeKey(State.Decoder, State.Pending, final, used, out, breakByte);
    if (breakByte && !BreakSeen) BreakSeen = BreakExitCode;
    if (result == DecodeResult::NeedMore) {
      if (!State.Waiting) {
        State.Waiting = true;
        State.WaitingSince = SteadyClock::now();
      }
      break;
    }
    State.Waiting = false;
    State.Pending.erase(0, used);
  }
  // Keys typed while the screen cannot be shown would act unseen.
  if (!State.TooSmall) State.Keys.insert(State.Keys.end(), out.begin(), out.end());
}

void DecodePending(bool final) {
  // The terminal's answer about margins is no key; one not yet whole waits for
  // the rest (until the Esc delay is over, then it is dropped).
  std::string held;
  if (State.MarginsAsked) {
    const std::size_t partial = TakeMarginsReplies(State.Pending);
    if (partial != std::string::npos) {
      if (!final) held = State.Pending.substr(partial);
      State.Pending.erase(partial);
    }
  }
  DecodeKeys(final);
  if (held.empty()) return;
  State.Pending += held;
  if (!State.Waiting) {
    State.Waiting = true;
    State.WaitingSince = SteadyClock::now();
  }
}

// Milliseconds left of the Esc delay of an incomplete sequence; -1 when none.
int EscDelayLeftMs() {
  if (!State.Waiting) return -1;
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() -
                                                                      State.WaitingSince);
  return waited.count() >= EscDelayMs ? 0 : EscDelayMs - static_cast<int>(waited.count());
}

void Pump(int timeoutMs) {
  ReadInput(timeoutMs);
  DecodePending(false);
  if (EscDelayLeftMs() == 0) DecodePending(true);
}

int MsToNextSecond() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int>((1000000000L - now.tv_nsec) / 1000000L) + 1;
}

// A parameterised terminfo string for one value, without padding; "" where the
// terminal lacks the capability.
std::string Parameterised(const char* name, int value) {
  char* format = tigetstr(name);
  if (format == nullptr || format == reinterpret_cast<char*>(-1)) return {};
  char* filled = tiparm(format, value);
  if (filled == nullptr) return {};
  std::string text = filled;
  for (std::size_t at; (at = text.find("$<")) != std::string::npos;) {
    std::size_t end = text.find('>', at);
    text.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }
  return text;
}

// ---- a block of rows moved by one, scrolled by the terminal ----
//
// A viewer's window moved by a line changes every row of it, though the rows
// only move: the terminal is told to scroll that block within margins (the rows
// by the scroll region, the columns by left and right margins), and only the
// row that comes in is written. Curses is then told that the terminal shows
// those cells, so that it sends nothing for them.

// What the terminal answers to the question whether it knows left and right
// margins (DECRQM for mode 69): ESC [ ? 69 ; n $ y, n 1 or 2 (set, reset) or 3
// (always set) when it does.
constexpr const char* MarginsQuestion = "\x1b[?69$p";
constexpr const char* ReplyStart = "\x1b[?";

// Takes the terminal's answers out of the bytes read; the position of an
// answer not yet whole at their end (npos when none), which waits for the rest.
std::size_t TakeMarginsReplies(std::string& pending) {
  for (std::size_t at = pending.find(ReplyStart); at != std::string::npos;
       at = pending.find(ReplyStart, at)) {
    std::size_t end = at + std::strlen(ReplyStart);
    while (end < pending.size() &&
           ((pending[end] >= '0' && pending[end] <= '9') || pending[end] == ';'))
      ++end;
    if (end == pending.size() || (end + 1 == pending.size() && pending[end] == '$')) return at;
    if (pending[end] != '$' || pending[end + 1] != 'y') {
      at = end;
      continue;
    }
    const std::string fields = pending.substr(at + 3, end - at - 3);
    if (fields.starts_with("69;")) {
      const std::string answer = fields.substr(3);
      State.MarginsWork = answer == "1" || answer == "2" || answer == "3";
      if (State.MarginsWork) PrepareEmergencyRestore();
    }
    pending.erase(at, end + 2 - at);
  }
  return std::string::npos;
}

// The terminfo strings of a scroll within margins.
struct ScrollStrings {
  std::string Region, Margins, NoMargins, Move, Up, Down, UpBy, DownBy, Save, Restore, Plain;
} Scrolling;

bool MarginsOffered() {
  Scrolling = {Capability("csr"), Capability("smglr"), Capability("mgc"),  Capability("cup"),
               Capability("ind"), Capability("ri"),    Capability("indn"), Capability("rin"),
               Capability("sc"),  Capability("rc"),    Capability("sgr0")};
  for (const std::string* needed :
       {&Scrolling.Region, &Scrolling.Margins, &Scrolling.NoMargins, &Scrolling.Move, &Scrolling.Up,
        &Scrolling.Down, &Scrolling.Save, &Scrolling.Restore, &Scrolling.Plain})
    if (needed->empty()) return false;
  return !State.Colours || (!Capability("setaf").empty() && !Capability("setab").empty());
}

void AskForMargins() {
  State.MarginsAsked = State.MarginsWork = false;
  if (!State.Utf8 || !MarginsOffered()) return;
  State.MarginsAsked = true;
  const std::string question = MarginsQuestion;
  std::fflush(stdout);
  WriteAll(OutputFd, question);
}

// The terminal's settings for an attribute, from curses' normal ones (as each
// update leaves them).
std::string PenOf(std::uint8_t attribute) {
  const attr_t attributes = State.Attributes[attribute];
  std::vector<std::string> parts;
  if (attributes & A_BOLD) parts.push_back(Capability("bold"));
  if (attributes & A_DIM) parts.push_back(Capability("dim"));
  if (attributes & A_BLINK) parts.push_back(Capability("blink"));
  if (attributes & A_UNDERLINE) parts.push_back(Capability("smul"));
  if (attributes & A_REVERSE) parts.push_back(Capability("rev"));
  if (State.Colours) {
    short foreground = 0, background = 0;
    pair_content(State.Pairs[attribute], &foreground, &background);
    parts.push_back(Parameterised("setaf", foreground));
    parts.push_back(Parameterised("setab", background));
  }
  // Graphic renditions one after another (ESC [ ... m) go as one, as ECMA-48
  // allows: ESC [ 93 ; 43 m for ESC [ 93 m ESC [ 43 m.
  auto rendition = [](const std::string& part) {
    return part.size() > 3 && part.starts_with("\x1b[") && part.back() == 'm' &&
           part.find_first_not_of("0123456789;", 2) == part.size() - 1;
  };
  std::string bytes;
  bool lastRendition = false;
  for (const std::string& part : parts) {
    const bool merged = lastRendition && rendition(part);
    if (merged) bytes.back() = ';';
    bytes += merged ? part.substr(2) : part;
    lastRendition = rendition(part);
  }
  return bytes;
}

// A block of the screen (rows and columns from 0, inclusive) whose rows moved up
// (By > 0) or down (By < 0) by By rows since the last update; the rows that
// come in are the last By (moved up) or the first -By.
struct RowShift {
  int Top = 0, Bottom = -1, Left = 0, Right = 0, By = 0;
};

bool SameCells(int row, int otherRow, int left, int right) {
  const std::size_t from = static_cast<std::size_t>(row * ScreenColumns + left) * 2;
  const std::size_t was = static_cast<std::size_t>(otherRow * ScreenColumns + left) * 2;
  return std::memcmp(ScreenMemory + from, State.Sent + was,
                     static_cast<std::size_t>(right - left + 1) * 2) == 0;
}

bool CellChanged(int row, int column) {
  const int cell = (row * ScreenColumns + column) * 2;
  return ScreenMemory[cell] != State.Sent[cell] || ScreenMemory[cell + 1] != State.Sent[cell + 1];
}

// Fewer moved cells than this are left to curses: a scroll costs some bytes.
constexpr int LeastMovedCells = 40;

// Within the columns of `box`, the longest run of its rows that hold what the
// terminal shows some rows below (or above) them, with the rows that come in
// beside it: the block to scroll, the one that moves the most changed cells.
bool Moved(const RowShift& box, RowShift& best, int& bestCells) {
  bool found = false;
  for (int distance = 1; distance < box.Bottom - box.Top; ++distance)
    for (int by : {distance, -distance}) {
      for (int row = box.Top; row <= box.Bottom;) {
        int end = row, cells = 0;
        while (end <= box.Bottom && end + by >= 0 && end + by < ScreenRows &&
               SameCells(end, end + by, box.Left, box.Right)) {
          for (int column = box.Left; column <= box.Right; ++column)
            cells += CellChanged(end, column);
          ++end;
        }
        // Rows row to end - 1 moved; those coming in lie after them (or before).
        const int top = by > 0 ? row : row - distance, bottom = by > 0 ? end - 1 + by : end - 1;
        // Of blocks that move as many cells the narrowest: the rows that come
        // in are written across the block's width.
        const bool better = cells > bestCells || (cells == bestCells && best.Bottom >= best.Top &&
                                                  box.Right - box.Left < best.Right - best.Left);
        if (end > row && better && top >= 0 && bottom < ScreenRows) {
          best = {top, bottom, box.Left, box.Right, by};
          bestCells = cells;
          found = true;
        }
        row = end > row ? end : row + 1;
      }
    }
  return found;
}

// The block of rows moved, if the update has one: within the columns of all
// changed cells, or of those of a run of changed rows.
bool FindRowShift(RowShift& shift) {
  int first[ScreenRows], last[ScreenRows];
  for (int row = 0; row < ScreenRows; ++row) {
    first[row] = ScreenColumns;
    last[row] = -1;
    for (int column = 0; column < ScreenColumns; ++column)
      if (CellChanged(row, column)) {
        first[row] = std::min(first[row], column);
        last[row] = column;
      }
  }
  auto box = [&](int top, int bottom) {
    RowShift found{top, bottom, ScreenColumns, -1, 0};
    for (int row = top; row <= bottom; ++row) {
      found.Left = std::min(found.Left, first[row]);
      found.Right = std::max(found.Right, last[row]);
    }
    return found;
  };
  int top = 0, bottom = ScreenRows - 1;
  while (top < ScreenRows && last[top] < 0) ++top;
  while (bottom > top && last[bottom] < 0) --bottom;
  if (top == ScreenRows) return false;
  int cells = LeastMovedCells - 1;
  bool found = Moved(box(top, bottom), shift, cells);
  for (int row = top; row <= bottom;) {
    int end = row;
    while (end + 1 <= bottom && last[end + 1] >= 0) ++end;
    if (last[row] >= 0 && end > row) found = Moved(box(row, end), shift, cells) || found;
    row = end + 1;
  }
  return found;
}

// The changed cells that lie beside the block.
int ChangedBeside(const RowShift& shift) {
  int cells = 0;
  for (int row = 0; row < ScreenRows; ++row)
    for (int column = 0; column < ScreenColumns; ++column)
      cells += CellChanged(row, column) && (row < shift.Top || row > shift.Bottom ||
                                            column < shift.Left || column > shift.Right);
  return cells;
}

// More changed cells than this beside a block scrolled are left to curses.
constexpr int MostCellsBeside = 80;

// What puts the margins, the region and the cursor with curses' own pen back.
std::string ScrollClosing() {
  return Scrolling.NoMargins + Filled(Scrolling.Region, 0, LINES - 1) + Scrolling.Restore;
}

void CloseScroll() {
  if (!State.ScrollOpen) return;
  State.ScrollOpen = false;
  std::fflush(stdout);
  WriteAll(OutputFd, ScrollClosing());
}

// Scrolls the block on the terminal and writes the rows that come in, then
// gives curses the block's cells as they are now shown, in the window it
// updates from and in its copy of the terminal's screen. With stayOpen the
// region, margins and pen are left set for the next line.
void SendRowShift(const RowShift& shift, bool stayOpen) {
  const int distance = std::abs(shift.By);
  const int firstIn = shift.By > 0 ? shift.Bottom - distance + 1 : shift.Top;
  auto cellAt = [&](int row, int column) { return (row * ScreenColumns + column) * 2; };
  // The rows come in as blanks in the pen's colours: those of the first one's last cell.
  const std::uint8_t blankAttribute = ScreenMemory[cellAt(firstIn, shift.Right) + 1];
  std::string bytes;
  std::uint8_t pen = blankAttribute;
  if (State.ScrollOpen) {  // the same block, set already
    if (State.OpenPen != blankAttribute) bytes += Scrolling.Plain + PenOf(blankAttribute);
  } else {
    bytes = Scrolling.Save + PenOf(blankAttribute) +
            Filled(Scrolling.Region, shift.Top, shift.Bottom) +
            Filled(Scrolling.Margins, shift.Left, shift.Right);
  }
  bytes += Filled(Scrolling.Move, shift.By > 0 ? shift.Bottom : shift.Top, shift.Left);
  const std::string& by = shift.By > 0 ? Scrolling.UpBy : Scrolling.DownBy;
  if (distance > 1 && !by.empty()) {
    bytes += Filled(by, distance);
  } else {
    for (int i = 0; i < distance; ++i) bytes += shift.By > 0 ? Scrolling.Up : Scrolling.Down;
  }
  // The scroll leaves the cursor where it was.
  int cursorRow = shift.By > 0 ? shift.Bottom : shift.Top, cursorColumn = shift.Left;
  auto write = [&](int row, int column) {
    if (row != cursorRow || column != cursorColumn) bytes += Filled(Scrolling.Move, row, column);
    const std::uint8_t attribute = ScreenMemory[cellAt(row, column) + 1];
    if (attribute != pen) bytes += Scrolling.Plain + PenOf(pen = attribute);
    AppendUtf8(bytes, Cp437ToUnicode(ScreenMemory[cellAt(row, column)]));
    cursorRow = row;
    cursorColumn = column + 1;
  };
  for (int row = firstIn; row < firstIn + distance; ++row) {
    int end = shift.Right;
    while (end >= shift.Left && ScreenMemory[cellAt(row, end)] == ' ' &&
           ScreenMemory[cellAt(row, end) + 1] == blankAttribute)
      --end;
    for (int column = shift.Left; column <= end; ++column) write(row, column);
  }
  // Left set, the few cells changed beside the block (a status line's) are
  // written here too, so that curses has nothing to send.
  std::vector<int> besideRows;
  for (int row = 0; stayOpen && row < ScreenRows; ++row) {
    const bool inRows = row >= shift.Top && row <= shift.Bottom;
    bool any = false;
    for (int column = 0; column < ScreenColumns; ++column)
      if (!(inRows && column >= shift.Left && column <= shift.Right) && CellChanged(row, column)) {
        write(row, column);
        any = true;
      }
    if (any) besideRows.push_back(row);
  }
  State.ScrollOpen = stayOpen;
  if (stayOpen) {
    // A cursor that shows goes back to where curses has it (and keeps it).
    if (CursorVisibility(State.CursorShape) != 0)
      bytes += Filled(Scrolling.Move, State.CursorRow - 1, State.CursorColumn - 1);
    State.OpenPen = pen;
    State.OpenTop = shift.Top;
    State.OpenBottom = shift.Bottom;
    State.OpenLeft = shift.Left;
    State.OpenRight = shift.Right;
  } else {
    bytes += ScrollClosing();
  }
  std::fflush(stdout);
  WriteAll(OutputFd, bytes);
  // The cells go into the window tov draws in, the screen curses means to show
  // and its copy of the terminal's, all three marked as unchanged there: curses
  // then neither sends them nor takes their rows for moved ones of its own.
  const int rows = shift.Bottom - shift.Top + 1;
  for (WINDOW* window : {stdscr, newscr, curscr}) {
    int windowRow = 0, windowColumn = 0;
    getyx(window, windowRow, windowColumn);
    for (int row = shift.Top; row <= shift.Bottom; ++row)
      for (int column = shift.Left; column <= shift.Right; ++column)
        DrawCell(row * ScreenColumns + column, window);
    wtouchln(window, shift.Top, rows, 0);
    for (int row : besideRows) {
      for (int column = 0; column < ScreenColumns; ++column)
        if (CellChanged(row, column)) DrawCell(row * ScreenColumns + column, window);
      wtouchln(window, row, 1, 0);
    }
    wmove(window, windowRow, windowColumn);
  }
}

// What switches the shell's terminal to an attribute as tov showed it: the same
// colours (light grey and black are the terminal's own, as attribute 7 was on
// tov's screen) and, in monochrome, intensity as bold. Empty for attribute 7.
std::string LeftoverStyle(std::uint8_t attribute, const std::string& reset) {
  const TerminalStyle style = StyleOf(attribute, State.Colours);
  std::string bytes;
  if (State.Colours) {
    if (style.Foreground != 7 || style.Background != 0)
      bytes += Parameterised("setaf", style.Foreground);
    if (style.Background != 0) bytes += Parameterised("setab", style.Background);
  }
  if (style.Bold) bytes += Capability("bold");
  if (style.Blink) bytes += Capability("blink");
  if (style.Underline) bytes += Capability("smul");
  if (style.Reverse) bytes += Capability("rev");
  if (style.Dim) bytes += Capability("dim");
  return bytes.empty() ? bytes : reset + bytes;
}

// The text rows above the cursor, as the shell's screen should keep them, each
// run of cells in its attribute where the terminal can reset one (sgr0).
std::string TextAboveCursor() {
  const std::string reset = Capability("sgr0");
  std::string styles[256];
  if (!reset.empty())
    for (int a = 0; a < 256; ++a) styles[a] = LeftoverStyle(static_cast<std::uint8_t>(a), reset);
  std::string text;
  for (int row = 0; row < State.CursorRow - 1 && row < ScreenRows; ++row) {
    int end = ScreenColumns;
    while (end > 0 && (ScreenMemory[CellIndex(end, row + 1)] == ' ' ||
                       ScreenMemory[CellIndex(end, row + 1)] == 0))
      --end;
    const std::string* current = &styles[BlankAttribute];  // the terminal as endwin left it
    for (int column = 0; column < end; ++column) {
      const std::uint8_t c = ScreenMemory[CellIndex(column + 1, row + 1)];
      const std::string* style = &styles[ScreenMemory[CellIndex(column + 1, row + 1) + 1]];
      if (*style != *current) {
        text += style->empty() ? reset : *style;
        current = style;
      }
      if (State.Utf8)
        AppendUtf8(text, Cp437ToUnicode(c));
      else
        text += (c >= 32 && c < 127) ? static_cast<char>(c) : (c == 0 ? ' ' : '?');
    }
    if (!current->empty()) text += reset;
    text += "\n";
  }
  return text;
}

void StopAtExit() {
  StopConsole();
}

// Only a Linux virtual console tells its keyboard state (KDGKBLED answers ENOTTY
// on a pseudo-terminal); once it has failed it is not asked again, so elsewhere
// the Scroll Lock state stays fixed.
enum class KeyboardFlags { Unknown, Readable, Unreadable };
KeyboardFlags KeyboardFlagsState = KeyboardFlags::Unknown;

bool ReadKeyboardFlags(char& flags) {
  if (KeyboardFlagsState == KeyboardFlags::Unreadable) return false;
  if (ioctl(InputFd, KDGKBLED, &flags) != 0) {
    KeyboardFlagsState = KeyboardFlags::Unreadable;
    return false;
  }
  KeyboardFlagsState = KeyboardFlags::Readable;
  return true;
}

bool ScrollLockReadable() {
  char flags = 0;
  return KeyboardFlagsState == KeyboardFlags::Readable || ReadKeyboardFlags(flags);
}

// After a stop the shell has had the terminal: its modes, perhaps its own screen
// and other programs. Curses starts over and every cell is sent again.
void TakeTerminalBack() {
  ContinueSeen = 0;
  if (!isendwin()) endwin();  // a stop tov did not see coming (SIGSTOP)
  reset_prog_mode();
  State.SentValid = false;
  ResizeSeen = 1;  // the size may have changed meanwhile
  clearok(curscr, TRUE);
}

// Gives the terminal back as it was found and stops, as a program in the shell's
// modes would on its suspend key; goes on when continued (or at once where the
// kernel does not stop an orphaned process group).
void StopForShell(bool wholeGroup) {
  StopSeen = 0;
  SuspendKeySeen = false;
  attrset(A_NORMAL);
  endwin();
  std::fflush(stdout);
  struct sigaction stop {};
  struct sigaction ours {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  if (wholeGroup)
    kill(0, SIGTSTP);  // the key stops the whole job, as the terminal would
  else
    raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  TakeTerminalBack();
}

// Acts on job control seen since the last look; only from the main line, and
// never while a child program has the terminal.
void HandleJobControl() {
  if (StopSeen || SuspendKeySeen) StopForShell(SuspendKeySeen);
  if (ContinueSeen) TakeTerminalBack();
}

}  // namespace

DisplayInfo ProbeDisplay() {
  DisplayInfo info;
  if (!isatty(InputFd) || !isatty(OutputFd)) {
    info.Problem = "standard input and output must be a terminal";
    return info;
  }
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') {
    info.Problem =
        "TERM is not set; set it to the type of this terminal (for example xterm-256color)";
    return info;
  }
  int error = 0;
  if (setupterm(type, OutputFd, &error) != OK) {
    info.Problem = error == -1 ? "no terminfo database found, so the terminal cannot be used"
                               : std::string("unknown terminal type \"") + type +
                                     "\" (TERM): terminfo has no usable entry for it";
    return info;
  }
  const bool addressable = !Capability("cup").empty();
  info.Colours = std::max(0, tigetnum("colors"));
  winsize size{};
  if ((ioctl(OutputFd, TIOCGWINSZ, &size) == 0 || ioctl(InputFd, TIOCGWINSZ, &size) == 0) &&
      size.ws_col > 0 && size.ws_row > 0) {
    info.Columns = size.ws_col;
    info.Rows = size.ws_row;
  } else {
    info.Columns = std::max(0, tigetnum("cols"));
    info.Rows = std::max(0, tigetnum("lines"));
  }
  del_curterm(cur_term);
  if (!addressable) {
    info.Problem = std::string("terminal type \"") + type + "\" cannot place the cursor";
    return info;
  }
  const char* noColour = std::getenv("NO_COLOR");
  info.ColourAllowed = info.Colours >= 8 && (noColour == nullptr || *noColour == '\0');
  if (info.Columns < ScreenColumns || info.Rows < ScreenRows) {
    // Counts as a 40-column mode, which is refused; never with the +256 of a tall
    // screen, since 257 would be accepted and the screens cannot be drawn.
    info.DisplayMode = info.ColourAllowed ? 1 : 0;
  } else {
    info.DisplayMode = static_cast<std::uint16_t>((info.ColourAllowed ? 3 : 7) +
                                                  (info.Rows > ScreenRows ? 256 : 0));
  }
  return info;
}

void StartConsole(bool colour) {
  for (int i = 0; i < ScreenBytes; i += 2) {
    ScreenMemory[i] = ' ';
    ScreenMemory[i + 1] = BlankAttribute;
  }
  if (State.Started) return;
  std::setlocale(LC_ALL, "");
  State.Utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  State.SavedValid = tcgetattr(InputFd, &State.Saved) == 0;
  // A session leader has no shell to stop to (the kernel would not stop it), so
  // there the key stays an ordinary character.
  State.SuspendChar = -1;
  if (State.SavedValid && (State.Saved.c_lflag & ISIG) &&
      State.Saved.c_cc[VSUSP] != _POSIX_VDISABLE && getsid(0) != getpid())
    State.SuspendChar = State.Saved.c_cc[VSUSP];
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
    State.WakeRead = wake[0];
    WakeWrite = wake[1];
  }
  use_env(TRUE);
  use_tioctl(TRUE);
  State.Screen = newterm(nullptr, stdout, stdin);
  if (State.Screen == nullptr) {
    std::fprintf(stderr, "tov: the terminal could not be set up\n");
    std::fflush(stderr);
    _exit(1);
  }
  set_term(State.Screen);
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  typeahead(-1);  // keys are ours to read: never cut an update short for them
  SetUpColours(colour);
  PrepareAttributes();
  BuildKeyDecoder(State.Decoder, "");
  State.Decoder.Utf8 = State.Utf8;
  State.AlternateScreen = !Capability("smcup").empty();
  State.ClearBytes = Capability("clear");
  PrepareEmergencyRestore();
  State.SentValid = false;
  State.CursorColumn = State.CursorRow = 1;
  State.CursorShape = 2;
  State.TooSmall = LINES < ScreenRows || COLS < ScreenColumns;
  InstallSignalHandlers();
  static bool atExitRegistered = false;
  if (!atExitRegistered) atExitRegistered = std::atexit(StopAtExit) == 0;
  State.Started = true;
  AskForMargins();
  if (State.TooSmall) ShowTooSmallNotice();
}

void StopConsole() noexcept {
  if (!State.Started) return;
  CloseScroll();
  State.Started = false;
  EmergencyReady = 0;
  attrset(A_NORMAL);
  curs_set(1);
  endwin();
  if (State.SavedValid) tcsetattr(InputFd, TCSADRAIN, &State.Saved);
  std::fflush(stdout);
}

void Exit(int code, bool leaveScreen) {
  terminal::EndPrintCommand();  // a print job must not outlive tov
  std::string banner;
  const bool started = State.Started;
  if (leaveScreen && started) banner = TextAboveCursor();
  StopConsole();
  if (!banner.empty()) {
    // A terminal with an alternate screen shows the shell's screen again; one
    // without keeps ours, so clear it the way the program itself would have.
    if (!State.AlternateScreen) std::fputs(State.ClearBytes.c_str(), stdout);
    std::fputs(banner.c_str(), stdout);
  }
  std::fflush(stdout);
  std::fputs(TakeExitNotes().c_str(), stderr);
  std::fflush(stderr);
  // No exit handlers or destructors: the terminal is restored and curses keeps
  // memory to the end on purpose.
  _exit(code);
}

void PlaceCursor(int column, int row) {
  if (column >= 1 && column <= ScreenColumns) State.CursorColumn = column;
  if (row >= 1 && row <= ScreenRows) State.CursorRow = row;
}

void ShowCursorShape(int shape) {
  State.CursorShape = shape;
}

void Bell() {
  if (!State.Started) return;
  Flush();  // the screen the bell is about is shown first
  beep();
}

void Flush() {
  if (!State.Started) return;
  if (StopSeen || ContinueSeen || SuspendKeySeen || ResizeSeen) CloseScroll();
  HandleJobControl();
  TakeNewSize();
  if (State.TooSmall) return;
  const bool everything = !State.SentValid;
  if (everything) {
    CloseScroll();
    erase();
  }
  RowShift shift;
  const bool found = !everything && State.MarginsWork && FindRowShift(shift);
  // Left set when curses will have nothing to send: the block and a few cells
  // beside it all that changes (written with it), the cursor as it was; an
  // update with nothing to send at all (a wait's) leaves them set too.
  const bool cursorAsSent = State.CursorShape == State.SentCursorShape &&
                            State.CursorRow == State.SentCursorRow &&
                            State.CursorColumn == State.SentCursorColumn;
  const bool alone = found && ChangedBeside(shift) <= MostCellsBeside && cursorAsSent;
  const bool nothing =
      !found && cursorAsSent && std::memcmp(State.Sent, ScreenMemory, ScreenBytes) == 0;
  if (!nothing && !(alone && State.ScrollOpen && State.OpenTop == shift.Top &&
                    State.OpenBottom == shift.Bottom && State.OpenLeft == shift.Left &&
                    State.OpenRight == shift.Right))
    CloseScroll();
  if (found) {
    SendRowShift(shift, alone);
    // Its cells are as curses has them now (all of them, left set): the rest is
    // compared as usual.
    if (alone) std::memcpy(State.Sent, ScreenMemory, ScreenBytes);
    for (int row = shift.Top; row <= shift.Bottom; ++row) {
      const std::size_t from = static_cast<std::size_t>(row * ScreenColumns + shift.Left) * 2;
      std::memcpy(State.Sent + from, ScreenMemory + from,
                  static_cast<std::size_t>(shift.Right - shift.Left + 1) * 2);
    }
  }
  for (int i = 0; i < ScreenColumns * ScreenRows; ++i) {
    if (everything || ScreenMemory[i * 2] != State.Sent[i * 2] ||
        ScreenMemory[i * 2 + 1] != State.Sent[i * 2 + 1])
      DrawCell(i);
  }
  std::memcpy(State.Sent, ScreenMemory, ScreenBytes);
  State.SentValid = true;
  move(State.CursorRow - 1, State.CursorColumn - 1);
  curs_set(CursorVisibility(State.CursorShape));
  refresh();
  State.SentCursorRow = State.CursorRow;
  State.SentCursorColumn = State.CursorColumn;
  State.SentCursorShape = State.CursorShape;
}

void CheckBreak() {
  if (!BreakSeen) return;
  RunUndoSteps();  // a file being rewritten goes back as it was
  Exit(BreakSeen);
}

namespace {

// The common code's Ctrl-Break check between blocks of a long read.
void CheckBreakBetweenBlocks() {
  // Ctrl-C is a byte in raw mode and a gone terminal shows only when read, so
  // the terminal is looked at too; keys typed meanwhile stay queued.
  if (State.Started && !BreakSeen) Pump(0);
  CheckBreak();
  // What was drawn before the work began (" Searching... ") shows while it lasts.
  static SteadyClock::time_point lastFlush;
  if (State.Started && SteadyClock::now() - lastFlush >= std::chrono::milliseconds(100)) {
    Flush();
    lastFlush = SteadyClock::now();
  }
}

}  // namespace

bool KeyWaiting() {
  if (!State.Started) return false;
  if (State.Keys.empty()) Pump(0);
  return !State.Keys.empty();
}

std::uint8_t ReadChar() {
  for (;;) {
    CheckBreak();
    if (!State.Keys.empty()) {
      std::uint8_t c = State.Keys.front();
      State.Keys.pop_front();
      return c;
    }
    Flush();
    Pump(EscDelayLeftMs());
  }
}

void IdleUntilKeyOrNextSecond() {
  CheckBreak();
  Flush();
  if (!State.Started || !State.Keys.empty()) return;
  int timeout = MsToNextSecond();
  int escape = EscDelayLeftMs();
  if (escape >= 0 && escape < timeout) timeout = escape;
  // The Scroll Lock key sends nothing, so its state is looked at more often.
  if (ScrollLockReadable() && ScrollLockPollMs < timeout) timeout = ScrollLockPollMs;
  Pump(timeout);
}

bool ScrollLockOn() {
  char flags = 0;
  if (!ReadKeyboardFlags(flags)) return false;
  return (flags & K_SCROLLLOCK) != 0;
}

namespace terminal {

void Suspend() {
  if (!State.Started) return;
  CloseScroll();
  // The program modes are curses' own record; they are not read back from the
  // terminal, which a stop and the shell may have changed.
  attrset(A_NORMAL);
  endwin();
  // Leaving curses shows the shell's screen (or leaves the cursor at the bottom):
  // what tov wrote for the child to start on (the loading notice) is shown there
  // again until the child draws.
  if (!State.ClearBytes.empty()) {
    std::fputs(State.ClearBytes.c_str(), stdout);
    std::fputs(TextAboveCursor().c_str(), stdout);
  }
  std::fflush(stdout);
}

void Resume() {
  if (!State.Started) return;
  // A continue while the child ran followed the child's stop; the repaint below
  // covers it.
  ContinueSeen = 0;
  reset_prog_mode();
  State.SentValid = false;
  ResizeSeen = 1;  // the child may have seen a resize that we did not
  Flush();
}

}  // namespace terminal

namespace {

// The printer's wait: poll(2) on its descriptors, with the terminal and the wake
// pipe beside them.
int PollWithConsole(pollfd* fds, int count, int timeoutMs) {
  std::vector<pollfd> all(fds, fds + count);
  all.push_back({State.Started ? State.WakeRead : -1, POLLIN, 0});
  all.push_back({State.Started ? InputFd : -1, POLLIN, 0});
  int ready = poll(all.data(), all.size(), timeoutMs);
  const int error = errno;
  const auto console = static_cast<std::size_t>(count);
  const int consoleReady = (all[console].revents != 0) + (all[console + 1].revents != 0);
  if (ready > 0 && consoleReady > 0) {
    ready -= consoleReady;
    Pump(0);  // a Ctrl-C among the keys counts as Ctrl-Break; other keys stay queued
  }
  CheckBreak();
  if (ResizeSeen) Flush();
  for (std::size_t i = 0; i < console; ++i) fds[i].revents = all[i].revents;
  errno = error;
  return ready;
}

// Set before main, so the printer waits beside the console wherever tov runs it.
[[maybe_unused]] const bool PrinterWaitSet = (terminal::PollBesideConsole = PollWithConsole, true);

// Set before main, for the screens and the reports alike: a write past the file
// size limit (ulimit -f) then fails with EFBIG, which ends in the run-time error
// after the undo steps (or, for the printer, in its message box), instead of a
// death by SIGXFSZ in the middle of a rewrite. Child programs get the default back.
[[maybe_unused]] const bool FileSizeSignalIgnored = signal(SIGXFSZ, SIG_IGN) != SIG_ERR;

// Set before main too: a run-time error gives the terminal back before its line
// and ends through Exit, and a long read looks for Ctrl-Break between blocks.
[[maybe_unused]] const bool ConsoleHooksSet =
    (InstallConsoleHooks({StopConsole, [](int code) { Exit(code); }, CheckBreakBetweenBlocks}),
     true);

}  // namespace
}  // namespace platform
