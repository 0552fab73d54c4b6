// What the end-to-end tests share around the pseudo-terminal: the keys as an
// xterm sends them, the demo BBS and tov started on it as scripts/demo does, a
// run of tov, a temporary folder and a test on the demo that clean up after
// themselves.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/pty_terminal.hpp"

namespace e2e {

namespace keys {
inline constexpr const char* KeyUp = "\x1b[A";
inline constexpr const char* KeyDown = "\x1b[B";
inline constexpr const char* KeyRight = "\x1b[C";
inline constexpr const char* KeyDel = "\x1b[3~";
inline constexpr const char* KeyPgUp = "\x1b[5~";
inline constexpr const char* KeyPgDn = "\x1b[6~";
inline constexpr const char* KeyF8 = "\x1b[19~";
inline constexpr const char* KeyF9 = "\x1b[20~";
inline constexpr const char* KeyF10 = "\x1b[21~";
}  // namespace keys

// Longer than tov's Esc delay, so an Esc and the key after it stay two keys.
void PauseAfterEscape();

// Reads the terminal until the condition holds; false after five seconds.
template <typename Condition>
bool WaitUntil(Session* session, Condition condition) {
  for (int slice = 0; slice < 250; ++slice) {
    if (condition()) return true;
    WaitQuiet(session, 1000, 20);  // only reads the terminal for 20 ms
  }
  return condition();
}

// Writes the demo BBS into directory; the demo writer's exit code.
int WriteDemo(const std::string& directory);

// tov as scripts/demo starts it on the demo written into root: from root, the
// demo's stand-in editor first on PATH, printing into root/printer.txt.
Options DemoOptions(const std::string& root, const std::string& systemDirectory);

// Answers whatever message boxes come up with a space, at most `turns` times
// while tov has not ended; its exit code as WaitExit gives it.
int AnswerUntilExit(Session* session, int turns);

// tov (or what the options start) for the length of a scope.
struct TovRun {
  e2e::Session* Session = nullptr;
  explicit TovRun(const Options& options) : Session(Start(options)) {}
  ~TovRun() { Finish(Session); }
  TovRun(const TovRun&) = delete;
  TovRun& operator=(const TovRun&) = delete;
  std::string Screen() const { return ScreenText(Session); }
};

// A new folder (its path without links) for the length of a scope.
class TempDir {
 public:
  explicit TempDir(const std::string& tag);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path;
};

// A test on the demo BBS, written afresh into a folder of its own (Root); the
// session the test starts (Session) is ended and Root removed afterwards.
class DemoTest : public ::testing::Test {
 protected:
  explicit DemoTest(std::string tag) : Tag(std::move(tag)) {}
  void SetUp() override;
  void TearDown() override;

  std::string Root;
  e2e::Session* Session = nullptr;

 private:
  std::string Tag;  // in the folder's name
};

// The processes whose parent is pid, read from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent);

// A tov report run as a child without a terminal (tov events --follow, tov
// watch): waits up to timeoutMs for its end. Its exit status, -1 when a signal
// ended it, -2 when it is still running; once it has ended, child is -1.
int WaitChildExit(pid_t& child, int timeoutMs);

// Ends a child still running (SIGKILL) and reaps it.
void EndChild(pid_t& child);

// Reads what fd gives onto `got` until `enough(got)` holds; false when timeoutMs
// pass first or the input ends without it.
bool ReadUntil(int fd, std::string& got, const std::function<bool(const std::string&)>& enough,
               int timeoutMs);

}  // namespace e2e
