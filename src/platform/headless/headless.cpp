// The headless platform for tests: screen memory without a terminal, keys from a
// script, a clock the test sets, a printer that collects, a child runner that
// records. Exit throws, so a test sees the exit code.
#include "platform/headless.hpp"

#include <deque>
#include <new>
#include <variant>

#include "platform/child.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/console_hooks.hpp"
#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "platform/memory.hpp"
#include "platform/printer.hpp"
#include "platform/watch.hpp"

namespace platform {

// The console's own: each backend holds the screen memory it shows.
std::uint8_t ScreenMemory[ScreenBytes];

namespace {

// Queued among the key bytes, so a lock change takes effect at its place in the script, not when
// it is pushed.
struct ScrollLockEvent {
  bool On;
};
using ScriptEntry = std::variant<std::uint8_t, ScrollLockEvent>;

// Bounds a program that polls with no keys and no hook: 10000 such turns pass and the next one
// throws, so the test fails instead of hanging.
constexpr int IdleTurnsBeforeGivingUp = 10000;

struct HeadlessWatch {
  bool InUse = false;
  WatchId Id = NoWatch;
  std::string Name;
  bool Changed = false;
  bool LookAgain = false;  // asked for; the next wait is the moment it waits
};

struct HeadlessState {
  std::deque<ScriptEntry> Script;
  bool ScrollLock = false;
  bool BreakPending = false;
  DateTime Clock{1991, 6, 15, 12, 0, 0};
  std::function<void()> IdleHook;
  std::function<void()> LookAgainHook;
  std::function<void()> PauseHook;
  int Pauses = 0;
  int Bells = 0;
  int IdleTurns = 0;
  std::string Printed;
  std::string PrinterFailure;
  std::vector<test::ChildCall> Calls;
  std::string ChildFailure;
  std::function<void()> ChildHook;
  int CursorColumn = 1, CursorRow = 1, CursorShape = 2;
  int FullRepaints = 0;
  std::uint64_t MemoryAvailable = NoMemoryLimit;
  std::int64_t ForgottenBytes = 0;
  std::vector<HeadlessWatch> Watches;
};

// Everything a test can set or inspect except the screen bytes; one assignment of a fresh value
// resets it.
HeadlessState State;

void Blank() {
  for (int i = 0; i < ScreenBytes; i += 2) {
    ScreenMemory[i] = ' ';
    ScreenMemory[i + 1] = 7;
  }
}

}  // namespace

DisplayInfo ProbeDisplay() {
  DisplayInfo info;
  info.Columns = 80;
  info.Rows = 25;
  info.Colours = 16;
  info.ColourAllowed = true;
  info.DisplayMode = 3;
  return info;
}

void StartConsole(bool) {
  Blank();
}
void StopConsole() noexcept {}

// Throws instead of ending the process, so the caller's destructors run and the test carries on;
// code reached from here must let the exception through.
void Exit(int code, bool leaveScreen) {
  throw test::ProgramExit{code, leaveScreen};
}

void PlaceCursor(int column, int row) {
  State.CursorColumn = column;
  State.CursorRow = row;
}

void ShowCursorShape(int shape) {
  State.CursorShape = shape;
}

void Bell() {
  ++State.Bells;
}

void Flush() {}

void CheckBreak() {
  if (State.BreakPending) {
    // Cleared first because Exit throws and the process lives on: a flag left set would end the
    // next console call too. The undo steps must also come before the throw.
    State.BreakPending = false;
    RunUndoSteps();
    Exit(255);
  }
}

namespace {

// A pause before a file is read again does not wait: the test's hook plays what
// the BBS would do meanwhile.
void PauseWithoutWaiting(int) {
  CheckBreak();
  ++State.Pauses;
  if (State.PauseHook) State.PauseHook();
}

// Set before main, as the terminal sets its own: a run-time error ends through
// Exit (a ProgramExit the test sees), a raised break stops a long read, and the
// pause before a read again does not wait.
[[maybe_unused]] const bool ConsoleHooksSet =
    (InstallConsoleHooks({StopConsole, [](int code) { Exit(code); }, CheckBreak}),
     InstallReadAgainPause(PauseWithoutWaiting), true);

}  // namespace

// Looks only at the front entry: a Scroll Lock change there gives false even with keys behind it,
// until ScrollLockOn or ReadChar takes it off.
bool KeyWaiting() {
  return !State.Script.empty() && std::holds_alternative<std::uint8_t>(State.Script.front());
}

std::uint8_t ReadChar() {
  // Scroll Lock changes in front of a key are seen by the keyboard, not read.
  while (!State.Script.empty() && std::holds_alternative<ScrollLockEvent>(State.Script.front())) {
    State.ScrollLock = std::get<ScrollLockEvent>(State.Script.front()).On;
    State.Script.pop_front();
  }
  // The loop above stops at a byte or at an empty script, so past this check the front entry is a
  // byte and std::get cannot throw.
  if (State.Script.empty()) throw test::ScriptExhausted();
  std::uint8_t c = std::get<std::uint8_t>(State.Script.front());
  State.Script.pop_front();
  State.IdleTurns = 0;
  return c;
}

namespace {

// A wait while a look again is due ends with it, as the terminal's hold-off
// does, before anything else the test has planned for that wait.
bool TookLookAgain() {
  bool due = false;
  for (HeadlessWatch& watch : State.Watches)
    if (watch.InUse && watch.LookAgain) {
      watch.LookAgain = false;
      watch.Changed = true;
      due = true;
    }
  if (due && State.LookAgainHook) State.LookAgainHook();
  return due;
}

}  // namespace

void IdleUntilKeyOrNextSecond() {
  if (TookLookAgain()) return;
  if (State.IdleHook) {
    State.IdleHook();
    return;
  }
  if (State.Script.empty() && ++State.IdleTurns > IdleTurnsBeforeGivingUp) {
    State.IdleTurns = 0;
    throw test::ScriptExhausted();
  }
}

bool ScrollLockOn() {
  while (!State.Script.empty() && std::holds_alternative<ScrollLockEvent>(State.Script.front())) {
    State.ScrollLock = std::get<ScrollLockEvent>(State.Script.front()).On;
    State.Script.pop_front();
  }
  return State.ScrollLock;
}

DateTime Now() {
  return State.Clock;
}

std::string Print(std::string_view bytes) {
  if (!State.PrinterFailure.empty()) return State.PrinterFailure;
  State.Printed.append(bytes);
  return {};
}

// A set failure returns before anything is recorded. Otherwise the call is recorded before the
// hook runs, so the hook can already find it in ChildCalls, and the repaint is counted only once
// the hook has returned.
std::string RunChild(const std::string& program, const std::string& argument) {
  if (!State.ChildFailure.empty()) return State.ChildFailure;
  State.Calls.push_back({program, argument});
  if (State.ChildHook) State.ChildHook();
  ++State.FullRepaints;
  return {};
}

// Watches without a kernel: a test says when a watched file changed. Numbers
// are never given twice, not even across Reset, so a number a module kept from
// an earlier test never reaches a newer watch.
WatchId NextWatch = 0;

HeadlessWatch* FindWatch(WatchId watch) {
  for (HeadlessWatch& entry : State.Watches)
    if (entry.InUse && entry.Id == watch) return &entry;
  return nullptr;
}

WatchId WatchFile(const std::string& name) {
  State.Watches.push_back({true, NextWatch, name, false});
  return NextWatch++;
}

void EndWatch(WatchId watch) noexcept {
  if (HeadlessWatch* entry = FindWatch(watch)) entry->InUse = false;
}

void LookAgainSoon(WatchId watch) {
  if (HeadlessWatch* entry = FindWatch(watch)) entry->LookAgain = true;
}

bool WatchFired(WatchId watch) {
  HeadlessWatch* entry = FindWatch(watch);
  if (entry == nullptr || !entry->Changed) return false;
  entry->Changed = false;
  return true;
}

namespace test {

// Assigning a fresh state also drops the idle and child hooks. The exit notes and the screen bytes
// live outside State, so they are cleared separately.
void Reset() {
  State = HeadlessState{};
  TakeExitNotes();
  Blank();
}

void PushChars(const std::string& chars) {
  for (char c : chars) State.Script.emplace_back(static_cast<std::uint8_t>(c));
}

void PushKey(int keyCode) {
  // The two bytes of an extended key are separate entries: 315 becomes 0 and then 60, and the
  // range ends 256 and 510 give second bytes 1 and 255.
  if (keyCode >= 256 && keyCode <= 510) {
    State.Script.emplace_back(static_cast<std::uint8_t>(0));
    State.Script.emplace_back(static_cast<std::uint8_t>(keyCode - 255));
  } else {
    State.Script.emplace_back(static_cast<std::uint8_t>(keyCode));
  }
}

void PushKeys(const std::vector<int>& keyCodes) {
  for (int key : keyCodes) PushKey(key);
}

void PushScrollLock(bool on) {
  State.Script.emplace_back(ScrollLockEvent{on});
}

// Counts entries, not key presses: an extended key is two and a Scroll Lock change is one.
std::size_t KeysLeft() {
  return State.Script.size();
}

void RaiseBreak() {
  State.BreakPending = true;
}

void SetClock(const DateTime& now) {
  State.Clock = now;
}
DateTime& Clock() {
  return State.Clock;
}
void OnIdle(std::function<void()> hook) {
  State.IdleHook = std::move(hook);
}
void OnLookAgain(std::function<void()> hook) {
  State.LookAgainHook = std::move(hook);
}
void OnPause(std::function<void()> hook) {
  State.PauseHook = std::move(hook);
}
int Pauses() {
  return State.Pauses;
}

int Bells() {
  return State.Bells;
}

// Refers to the live text, so a test may clear it between steps; Reset empties it through the same
// reference.
std::string& PrinterBytes() {
  return State.Printed;
}
void FailPrinter(const std::string& reason) {
  State.PrinterFailure = reason;
}

std::vector<ChildCall>& ChildCalls() {
  return State.Calls;
}
void FailChild(const std::string& reason) {
  State.ChildFailure = reason;
}
void OnChild(std::function<void()> hook) {
  State.ChildHook = std::move(hook);
}

int CursorColumn() {
  return State.CursorColumn;
}
int CursorRow() {
  return State.CursorRow;
}
int CursorShape() {
  return State.CursorShape;
}
int FullRepaints() {
  return State.FullRepaints;
}

std::vector<std::string> WatchedFiles() {
  std::vector<std::string> names;
  for (const HeadlessWatch& watch : State.Watches)
    if (watch.InUse) names.push_back(watch.Name);
  return names;
}

void SignalFileChanged(const std::string& name) {
  for (HeadlessWatch& watch : State.Watches) {
    const bool matches = name.empty() || watch.Name == name ||
                         (watch.Name.size() > name.size() && watch.Name.ends_with("/" + name));
    if (watch.InUse && matches) watch.Changed = true;
  }
}

std::uint8_t CharAt(int column, int row) {
  return ScreenMemory[CellIndex(column, row)];
}

// The attribute is the odd byte of the pair: column 80, row 25 has its character at 3998 and its
// attribute at 3999. Nothing checks the range, so positions must stay within the screen.
std::uint8_t AttrAt(int column, int row) {
  return ScreenMemory[CellIndex(column, row) + 1];
}

std::vector<std::string> ScreenLines() {
  std::vector<std::string> lines;
  for (int row = 1; row <= ScreenRows; ++row) {
    std::string line;
    for (int column = 1; column <= ScreenColumns; ++column) {
      AppendUtf8(line, Cp437ToUnicode(CharAt(column, row)));
    }
    lines.push_back(line);
  }
  return lines;
}

std::string ScreenText() {
  std::string text;
  for (const auto& line : ScreenLines()) text += line + "\n";
  return text;
}

}  // namespace test
std::uint64_t MemoryAvailable() {
  return State.MemoryAvailable;
}

void ForgetReadBytes(const File&, std::int64_t, std::int64_t size) noexcept {
  if (size > 0) State.ForgottenBytes += size;
}

// The plain operator new, which a test may replace, and its delete.
void* TakeLargeBlock(std::size_t size) noexcept {
  try {
    return ::operator new(size == 0 ? 1 : size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void GiveBackLargeBlock(void* block, std::size_t) noexcept {
  ::operator delete(block);
}

namespace test {
void SetMemoryAvailable(std::uint64_t bytes) {
  State.MemoryAvailable = bytes;
}

std::int64_t ForgottenBytes() {
  return State.ForgottenBytes;
}
}  // namespace test

}  // namespace platform
