// The whole-system screen:
//  - from the call to the whole screen drawn (and closed again by Esc) on 16
//    nodes whose SYSTEM.LOG is 1 GB each (sparse files: the BBS's lines at
//    the end, read from there; target: under 50 ms warm) and on 1,000 nodes of
//    small logs (target: under 200 ms);
//  - a logon appended to one node's SYSTEM.LOG, from the watch's signal to the
//    node's row drawn again, on 16 and on 1,000 nodes (target: well under the
//    100 ms that inotify leaves it; the once-a-second look adds its second at
//    most). Only the node whose files changed is read again;
//  - the real tov on the screen in a pseudo-terminal with nothing written, its
//    CPU time over TOV_BENCH_IDLE_SECONDS (default 10), on 16 and on 1,000
//    nodes, with inotify and by the once-a-second look alone (target: under
//    0.1% of one core).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bbs/state.hpp"
#include "fixture/callers.hpp"
#include "fixture/writer.hpp"
#include "overview/overview_screen.hpp"
#include "overview/system_data.hpp"
#include "platform/headless.hpp"
#include "screen/toolkit.hpp"
#include "support/fresh_console.hpp"
#include "tov_process.hpp"

namespace {

namespace fs = std::filesystem;
constexpr std::int64_t Gigabyte = 1024LL * 1024 * 1024;

std::string LogTail(int node) {
  std::string text;
  const std::string stars = std::string(40, '*') + "\r\n";
  text += stars + "31-May-26 22:00  OLD CALLER online at 2400 baud\r\n";
  text += "31-May-26 22:30  OLD CALLER offline\r\n";
  for (int call = 0; call < 20; ++call) {
    std::string hh = std::to_string(call / 2 + 8);
    if (hh.size() < 2) hh.insert(0, 1, '0');
    const std::string who = "CALLER " + std::to_string(node) + "-" + std::to_string(call);
    text += stars + "01-Jun-26 " + hh + ":0" + std::to_string(call % 2 * 5) + "  " + who +
            " online at 14400 baud\r\n";
    text += "01-Jun-26 " + hh + ":0" + std::to_string(call % 2 * 5 + 1) +
            "  Download: FILE.ZIP (12 KB)\r\n";
    text +=
        "01-Jun-26 " + hh + ":0" + std::to_string(call % 2 * 5 + 3) + "  " + who + " offline\r\n";
  }
  return text;
}

// A log of `size` bytes whose last bytes are the tail: the rest a hole.
void WriteLog(const std::string& name, std::int64_t size, const std::string& tail) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const std::int64_t at = std::max<std::int64_t>(0, size - static_cast<std::int64_t>(tail.size()));
  if (::pwrite(fd, tail.data(), tail.size(), at) < 0) std::perror("pwrite");
  ::close(fd);
}

struct Bbs {
  std::string Root;
  explicit Bbs(int nodes, std::int64_t logSize) {
    Root = fs::canonical(fixture::TempDirectory("overview-bench")).string() + "/";
    std::vector<std::string> lines;
    for (int node = 1; node <= nodes; ++node) {
      const std::string dir = Root + "N" + std::to_string(node) + "/";
      fs::create_directories(dir);
      lines.push_back(dir);
      std::vector<fixture::CallerSpec> callers(15);
      for (std::size_t i = 0; i < callers.size(); ++i)
        callers[i] = {"CALLER " + std::to_string(i), 14400, "06-01-26", "08:00", "08:03"};
      fixture::WriteFile(dir + "SLCALLER.BBS", fixture::CallerFileBytes(callers));
      WriteLog(dir + "SYSTEM.LOG", logSize, LogTail(node));
    }
    fixture::WriteFile(Root + "TOV.CFG", fixture::DosText(lines));
  }
  ~Bbs() { fs::remove_all(Root); }
  void Use() const {
    support::FreshProgram();
    bbs::SystemDirectory = Root;
    bbs::MultiNode = true;
    platform::test::SetClock({2026, 6, 1, 12, 0, 0});
  }
};

void OpenAndClose(benchmark::State& state, const Bbs& bbs) {
  bbs.Use();
  for (auto _ : state) {
    platform::test::OnIdle([] { platform::test::PushKey(screen::KeyEsc); });
    overview::ShowOverview({});
  }
  platform::test::OnIdle(nullptr);
}

void BM_OpenSixteenNodesOfOneGigabyte(benchmark::State& state) {
  static const Bbs bbs(16, Gigabyte);
  OpenAndClose(state, bbs);
}
BENCHMARK(BM_OpenSixteenNodesOfOneGigabyte)->Unit(benchmark::kMillisecond);

void BM_OpenAThousandNodes(benchmark::State& state) {
  static const Bbs bbs(1000, 0);
  OpenAndClose(state, bbs);
}
BENCHMARK(BM_OpenAThousandNodes)->Unit(benchmark::kMillisecond);

// Each iteration: a logon appended and signalled, timed until the next wait
// for a key, by which the row has been drawn again.
void AppendedLogonToRow(benchmark::State& state, const Bbs& bbs, int node) {
  bbs.Use();
  const std::string log = bbs.Root + "N" + std::to_string(node) + "/SYSTEM.LOG";
  std::chrono::steady_clock::time_point signalled;
  bool waiting = false;
  int calls = 0;
  bool done = false;
  platform::test::OnIdle([&] {
    if (waiting) {
      const auto took = std::chrono::steady_clock::now() - signalled;
      state.SetIterationTime(std::chrono::duration<double>(took).count());
      waiting = false;
    }
    if (done) return;
    if (!state.KeepRunning()) {
      done = true;
      return platform::test::PushKey(screen::KeyEsc);
    }
    const std::string line = std::string(40, '*') + "\r\n01-Jun-26 11:5" +
                             std::to_string(calls++ % 10) + "  NEW CALLER online at 2400 baud\r\n";
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
    if (fd >= 0) {
      if (::write(fd, line.data(), line.size()) < 0) std::perror("write");
      ::close(fd);
    }
    signalled = std::chrono::steady_clock::now();
    platform::test::SignalFileChanged(log);
    waiting = true;
  });
  overview::ShowOverview({});
  platform::test::OnIdle(nullptr);
}
void BM_AppendedLogonToRowOfSixteen(benchmark::State& state) {
  static const Bbs bbs(16, 1024 * 1024);
  AppendedLogonToRow(state, bbs, 16);
}
BENCHMARK(BM_AppendedLogonToRowOfSixteen)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AppendedLogonToRowOfAThousand(benchmark::State& state) {
  static const Bbs bbs(1000, 0);
  AppendedLogonToRow(state, bbs, 1000);
}
BENCHMARK(BM_AppendedLogonToRowOfAThousand)->UseManualTime()->Unit(benchmark::kMillisecond);

// The real tov on the whole-system screen, its CPU time while nothing is written.
void IdleOnTheScreen(benchmark::State& state, int nodes, bool fallback) {
  const char* setting = std::getenv("TOV_BENCH_IDLE_SECONDS");
  const int seconds = setting != nullptr && std::atoi(setting) > 0 ? std::atoi(setting) : 10;
  const Bbs bbs(nodes, 0);
  TovProcess tov(bbs.Root.c_str(), fallback);
  // The node prompt, which Tab leaves for the screen.
  if (tov.ReadUntilQuiet(1500) == 0) {
    state.SkipWithError("tov showed nothing");
    return;
  }
  tov.Send("\t");
  if (!tov.WaitFor("System Overview", 10000)) {
    state.SkipWithError("tov did not show the whole-system screen");
    return;
  }
  tov.ReadUntilQuiet(500);
  for (auto _ : state) {
    const double before = tov.CpuSeconds();
    const auto start = BenchClock::now();
    // Read what it sends (the clock) so that it never waits on a full terminal.
    while (BenchClock::now() - start < std::chrono::seconds(seconds)) tov.ReadUntilQuiet(200);
    const double wall = std::chrono::duration<double>(BenchClock::now() - start).count();
    const double cpu = tov.CpuSeconds() - before;
    state.SetIterationTime(wall);
    state.counters["cpu_seconds"] = cpu;
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    state.counters["target_percent"] = 0.1;
  }
}
BENCHMARK_CAPTURE(IdleOnTheScreen, sixteen_nodes, 16, false)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(IdleOnTheScreen, a_thousand_nodes, 1000, false)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(IdleOnTheScreen, sixteen_nodes_fallback, 16, true)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(IdleOnTheScreen, a_thousand_nodes_fallback, 1000, true)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
