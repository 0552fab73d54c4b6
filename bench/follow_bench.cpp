// tov events --follow measured from outside, as a sysop's pipe sees it:
// - the time from the BBS's append of a line to SYSTEM.LOG until its event has
//   come out of tov's standard output, with inotify and with the once-a-second
//   look alone (TOV_TEST_WATCH_FALLBACK): within 100 ms, and within 1.5 s;
// - the CPU the follower uses while nothing is written (under 0.1% of one
//   core), both ways; TOV_BENCH_IDLE_SECONDS sets the wait (default 60).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "fixture/writer.hpp"
#include "tov_process.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The demo BBS in a folder of its own; its node 1 log is the one appended to.
struct DemoBbs {
  std::string Root = fixture::TempDirectory("follow-bench");
  bool Written = false;
  DemoBbs() {
    const std::string write = std::string("'") + TOV_DEMO_BINARY + "' '" + Root + "' >/dev/null";
    Written = std::system(write.c_str()) == 0;
  }
  ~DemoBbs() {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
  std::string Log() const { return Root + "/BBS/NODE1/SYSTEM.LOG"; }
  void Append(const std::string& line) const {
    std::ofstream out(Log(), std::ios::binary | std::ios::app);
    out << line << "\r\n";
  }
};

// `tov events --follow --format jsonl` on the BBS, its standard output on a pipe.
struct Follower {
  pid_t Pid = -1;
  int Output = -1;
  std::string Read;

  Follower(const std::string& root, bool fallback) {
    int ends[2];
    if (pipe(ends) != 0) return;
    Pid = fork();
    if (Pid == 0) {
      dup2(ends[1], STDOUT_FILENO);
      close(ends[0]);
      close(ends[1]);
      if (fallback)
        setenv("TOV_TEST_WATCH_FALLBACK", "1", 1);
      else
        unsetenv("TOV_TEST_WATCH_FALLBACK");
      const std::string bbs = root + "/BBS";
      execl(TOV_BINARY, "tov", "events", "--follow", "--format", "jsonl", bbs.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ends[1]);
    Output = ends[0];
  }
  ~Follower() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    if (Output >= 0) close(Output);
  }
  // Reads one piece of output, waiting at most ms; false when none came.
  bool ReadSome(int ms) {
    pollfd ready{Output, POLLIN, 0};
    if (poll(&ready, 1, ms) <= 0) return false;
    char buffer[65536];
    const ssize_t got = read(Output, buffer, sizeof buffer);
    if (got <= 0) return false;
    Read.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  // Reads until nothing more comes for quietMs (the events already in the logs).
  void Drain(int quietMs) {
    while (ReadSome(quietMs)) {
    }
  }
  // Reads until the text has come; false after timeoutMs.
  bool WaitFor(const std::string& text, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Read.find(text) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      ReadSome(static_cast<int>(left));
    }
    return true;
  }
  // User and system CPU time so far, in seconds.
  double CpuSeconds() const { return CpuSecondsOf(Pid); }
};

// The follower has printed the logs' events and waits for more.
bool Following(benchmark::State& state, const DemoBbs& bbs, Follower& follower) {
  if (!bbs.Written || follower.Pid <= 0) {
    state.SkipWithError("the demo BBS or the follower could not be started");
    return false;
  }
  if (!follower.ReadSome(10000)) {
    state.SkipWithError("the follower printed nothing");
    return false;
  }
  follower.Drain(500);
  return true;
}

void BM_AppendToPrintedEvent(benchmark::State& state, bool fallback) {
  DemoBbs bbs;
  Follower follower(bbs.Root, fallback);
  if (!Following(state, bbs, follower)) return;
  int n = 0;
  double slowest = 0;
  for (auto _ : state) {
    const std::string marker = "Bench marker " + std::to_string(n++);
    follower.Read.clear();
    const auto start = Clock::now();
    bbs.Append("05-Jan-27 00:10  " + marker);
    if (!follower.WaitFor(marker, 5000)) {
      state.SkipWithError("the appended line never came out");
      return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    slowest = std::max(slowest, seconds);
    // Apart by more than the watch's rest after a change, so each append is alone.
    follower.Drain(300);
  }
  state.counters["slowest_ms"] = 1000 * slowest;
}
BENCHMARK_CAPTURE(BM_AppendToPrintedEvent, inotify, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_AppendToPrintedEvent, fallback, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

void BM_IdleFollowing(benchmark::State& state, bool fallback) {
  const char* setting = std::getenv("TOV_BENCH_IDLE_SECONDS");
  const int seconds = setting != nullptr && std::atoi(setting) > 0 ? std::atoi(setting) : 60;
  DemoBbs bbs;
  Follower follower(bbs.Root, fallback);
  if (!Following(state, bbs, follower)) return;
  for (auto _ : state) {
    const double before = follower.CpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = follower.CpuSeconds() - before;
    state.SetIterationTime(wall);
    state.counters["cpu_seconds"] = cpu;
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
  }
}
BENCHMARK_CAPTURE(BM_IdleFollowing, inotify, false)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_IdleFollowing, fallback, true)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
