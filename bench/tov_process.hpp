// The real tov binary in a pseudo-terminal of its own, for the benchmarks that
// measure it from outside: what it sends, how long it takes, its CPU time.
#pragma once

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/console.hpp"

using BenchClock = std::chrono::steady_clock;

// The real tov in a pseudo-terminal of its own, by default on a system
// directory that does not exist: it shows its message box and waits for a key.
// With watchFallback it follows the files by the once-a-second look alone.
// User and system CPU time of a process so far, in seconds.
inline double CpuSecondsOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {  // field 3 is the state
    if (i == 14) utime = std::stoll(field);
    if (i == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct TovProcess {
  pid_t Pid = -1;
  int Master = -1;
  std::string Output;

  explicit TovProcess(const char* systemDirectory = "/nonexistent/tov-bench/system",
                      bool watchFallback = false) {
    winsize size{};
    size.ws_col = platform::ScreenColumns;
    size.ws_row = platform::ScreenRows;
    Pid = forkpty(&Master, nullptr, nullptr, &size);
    if (Pid < 0) {
      std::perror("forkpty");
      std::exit(1);
    }
    if (Pid == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      setenv("TARN", systemDirectory, 1);
      unsetenv("NO_COLOR");
      if (watchFallback)
        setenv("TOV_TEST_WATCH_FALLBACK", "1", 1);
      else
        unsetenv("TOV_TEST_WATCH_FALLBACK");
      execl(TOV_BINARY, TOV_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TovProcess() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    close(Master);
  }
  // Reads until the text has come; false after the time-out.
  bool WaitFor(const std::string& text, int timeoutMs = 5000) {
    return WaitForAfter(text, 0, timeoutMs);
  }
  // The same for the text sent from Output's position `from` on.
  bool WaitForAfter(const std::string& text, std::size_t from, int timeoutMs = 5000) {
    auto deadline = BenchClock::now() + std::chrono::milliseconds(timeoutMs);
    while (Output.find(text, from) == std::string::npos) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BenchClock::now());
      if (left.count() <= 0) return false;
      pollfd p{Master, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[8192];
      ssize_t n = read(Master, buffer, sizeof buffer);
      if (n <= 0) return false;
      Output.append(buffer, static_cast<std::size_t>(n));
      LastOutput = BenchClock::now();
    }
    return true;
  }
  void Send(const std::string& keys) const {
    [[maybe_unused]] ssize_t n = write(Master, keys.data(), keys.size());
  }
  // Reads until nothing more comes for quietMs; the number of bytes read.
  std::size_t ReadUntilQuiet(int quietMs = 60) {
    std::size_t total = 0;
    for (;;) {
      pollfd p{Master, POLLIN, 0};
      if (poll(&p, 1, quietMs) <= 0) return total;
      char buffer[8192];
      ssize_t n = read(Master, buffer, sizeof buffer);
      if (n <= 0) return total;
      Output.append(buffer, static_cast<std::size_t>(n));
      total += static_cast<std::size_t>(n);
      LastOutput = BenchClock::now();
    }
  }
  // When the last bytes came, for ReadUntilQuiet.
  BenchClock::time_point LastOutput{};
  // A kilobyte field of /proc/PID/status (VmRSS, VmHWM) in bytes; 0 when unread.
  long long StatusBytes(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind(field + ":", 0) == 0)
        return std::atoll(line.c_str() + field.size() + 1) * 1024;
    return 0;
  }
  // User and system CPU time so far, in seconds.
  double CpuSeconds() const { return CpuSecondsOf(Pid); }
};
