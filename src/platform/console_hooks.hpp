// What the platform's common code needs of a console backend, without linking
// one: the backend installs its own calls before main. Without a backend (the
// data core's tests) a run-time error only ends the process and nothing looks
// for Ctrl-Break.
#pragma once

namespace platform {

struct ConsoleHooks {
  // Gives the terminal back, so that a run-time error line shows on the shell's screen.
  void (*Restore)() noexcept = nullptr;
  // Ends the process with the exit code; never returns.
  void (*End)(int code) = nullptr;
  // Ends the program when Ctrl-Break has been seen (CheckBreakWhileBusy).
  void (*CheckBreak)() = nullptr;
};

// Puts in the backend's calls; a member left null keeps its default.
void InstallConsoleHooks(const ConsoleHooks& hooks);

}  // namespace platform
