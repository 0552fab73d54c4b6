// Test-only controls of the headless platform (linked into tests in place of the
// terminal): scripted keys, a settable clock, a collecting printer, a recording
// child runner, and the screen as text.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.hpp"

namespace platform::test {

// Thrown by Exit in the headless platform, so a test can see the exit code.
struct ProgramExit {
  int Code;
  bool LeaveScreen;
};

// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the program waits for a key the script does not have") {}
};

// Puts everything back to the state of a fresh start: blank screen (spaces in
// attribute 7), cursor 1,1, no keys, clock 1991-06-15 12:00:00, empty printer,
// no recorded child calls, no break pending, Scroll Lock off, no exit notes.
void Reset();

// Appends characters of the key stream, as ReadChar hands them out.
void PushChars(const std::string& chars);
// Appends a KeyCode: 1..255 a character, 256..510 an extended key (0, code-255).
void PushKey(int keyCode);
void PushKeys(const std::vector<int>& keyCodes);
// Appends a Scroll Lock change to the given state, seen before the keys behind it.
void PushScrollLock(bool on);
// How many script entries are still waiting.
std::size_t KeysLeft();

// Makes the next console input or output, or the next file read, see a Ctrl-Break.
void RaiseBreak();

void SetClock(const DateTime& now);
DateTime& Clock();
// Called each time the program idles waiting for a key (may change the clock or
// push keys). Without keys and without a hook, many idle turns in a row throw
// ScriptExhausted.
void OnIdle(std::function<void()> hook);

// Runs at each pause before the program reads again a file the BBS may be
// rewriting (PauseBeforeReadingAgain), which here does not wait: the hook may
// write the file as the BBS would meanwhile. Pauses counts them since Reset.
void OnPause(std::function<void()> hook);
int Pauses();

// The bells the program rang since Reset.
int Bells();

// What the program printed so far.
std::string& PrinterBytes();
// Makes the next print actions fail with this text (empty: succeed again).
void FailPrinter(const std::string& reason);

struct ChildCall {
  std::string Program;
  std::string Argument;
};
std::vector<ChildCall>& ChildCalls();
// Makes the next child starts fail with this text (empty: succeed again).
void FailChild(const std::string& reason);
// Called while the child "runs" (may draw over the screen, like a real editor).
void OnChild(std::function<void()> hook);

// Cursor as last placed, and its shape.
int CursorColumn();
int CursorRow();
int CursorShape();
// How often the screen was flushed with a full repaint requested.
int FullRepaints();

// The files the program watches now, as it named them.
std::vector<std::string> WatchedFiles();
// Tells the watches on the file (a full name, or the name in its directory;
// every watch when empty) that it changed, as the terminal's inotify or its
// once-a-second look would; the program sees it at its next WatchFired.
void SignalFileChanged(const std::string& name = {});
// Runs when a wait ends for a look again the program asked for (LookAgainSoon):
// the moment a file in the middle of its rewrite may have been written again.
void OnLookAgain(std::function<void()> hook);

// The screen's 25 rows as UTF-8 text, each byte shown as its code page 437 glyph.
std::vector<std::string> ScreenLines();
// The same as one block with a newline after every row, for failure messages.
std::string ScreenText();
// Character and attribute of one cell (column, row from 1).
std::uint8_t CharAt(int column, int row);
std::uint8_t AttrAt(int column, int row);

// What MemoryAvailable reports (NoMemoryLimit after Reset).
void SetMemoryAvailable(std::uint64_t bytes);
// The bytes ForgetReadBytes was told of since Reset.
std::int64_t ForgottenBytes();

}  // namespace platform::test
