// tov following the BBS, measured on the real binary in a pseudo-terminal:
// - the time from the BBS's append to SLCALLER.BBS until the new caller's row
//   has been sent to the terminal, with inotify and with the once-a-second look
//   alone (TOV_TEST_WATCH_FALLBACK): at once, and within a second;
// - a burst of appends (2,000 a second for three seconds): tov's CPU meanwhile,
//   and the time from the last append to its row on the terminal (tov must
//   never fall behind);
// - a line appended to an open ERRORS.LOG of a thousand and a million lines,
//   until it is in the viewer's window;
// - 2,000 lines a second appended to an open ERRORS.LOG of a million and of
//   eight million lines: tov's CPU meanwhile, and one more line to the window
//   (TOV_BENCH_BURST_SECONDS sets the burst, default 10);
// - the CPU tov uses while it waits on the caller list with its watches on
//   (under 0.1% of one core); TOV_BENCH_IDLE_SECONDS sets the wait (default 60).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "fixture/callers.hpp"
#include "fixture/writer.hpp"
#include "tov_process.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = BenchClock;

// A one-node BBS of five callers in a folder of its own.
struct BenchBbs {
  std::string Directory = fixture::TempDirectory("live-bench");
  BenchBbs() {
    std::vector<fixture::CallerSpec> callers(5);
    for (std::size_t i = 0; i < callers.size(); ++i)
      callers[i].Name = "Caller " + std::to_string(i + 1);
    fixture::WriteFile(File(), fixture::CallerFileBytes(callers));
    fixture::WriteFile(Directory + "/CONFIG.BBS", fixture::ConfigBytes(10, "Sysop", "Bench BBS"));
  }
  ~BenchBbs() {
    std::error_code ignored;
    fs::remove_all(Directory, ignored);
  }
  std::string File() const { return Directory + "/SLCALLER.BBS"; }
  // Appends one record, as the BBS does when a caller logs off.
  void Append(const std::string& name) const {
    fixture::CallerSpec caller;
    caller.Name = name;
    const fixture::Bytes record = fixture::CallerRecordBytes(caller);
    std::ofstream out(File(), std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(record.data()),
              static_cast<std::streamsize>(record.size()));
  }
};

// tov on the bench BBS, following its files by inotify or by the look alone.
struct Tov : TovProcess {
  Tov(const std::string& directory, bool fallback) : TovProcess(directory.c_str(), fallback) {}
  // Reads whatever comes until nothing more does for quietMs.
  void Drain(int quietMs = 100) { ReadUntilQuiet(quietMs); }
  // The most memory tov has held at once (its peak resident set), in megabytes.
  double PeakMegabytes() const { return static_cast<double>(StatusBytes("VmHWM")) / (1024 * 1024); }
};

// A name whose every character differs from the one before it, so that the
// new top row goes to the terminal whole (only changed cells are sent).
std::string NameNumber(int n) {
  std::string name(12, 'A');
  for (int j = 0; j < 12; ++j)
    name[static_cast<std::size_t>(j)] = static_cast<char>('A' + (n + j) % 26);
  return name;
}

bool OnTheList(benchmark::State& state, Tov& tov) {
  if (tov.WaitFor("LogOff") && tov.WaitFor("Caller 5")) {
    tov.Drain();
    return true;
  }
  state.SkipWithError("tov did not show the caller list");
  return false;
}

void BM_AppendToRedrawnRow(benchmark::State& state, bool fallback) {
  BenchBbs bbs;
  Tov tov(bbs.Directory, fallback);
  if (!OnTheList(state, tov)) return;
  int n = 0;
  for (auto _ : state) {
    const std::string name = NameNumber(n++);
    const std::size_t from = tov.Output.size();
    const auto start = Clock::now();
    bbs.Append(name);
    if (!tov.WaitForAfter(name, from)) {
      state.SkipWithError("the appended caller never showed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    // Apart by more than the watch's rest after a change, so each append is alone.
    tov.Drain(300);
  }
}
BENCHMARK_CAPTURE(BM_AppendToRedrawnRow, inotify, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_AppendToRedrawnRow, fallback, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

// 2,000 appends a second for three seconds; the last name must show soon after.
void BM_BurstOfAppends(benchmark::State& state, bool fallback) {
  constexpr int PerSecond = 2000, Seconds = 3;
  BenchBbs bbs;
  Tov tov(bbs.Directory, fallback);
  if (!OnTheList(state, tov)) return;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread reader([&] {
      while (!done) tov.Drain(20);
    });
    const double cpuBefore = tov.CpuSeconds();
    const auto start = Clock::now();
    int n = 0;
    for (; n < PerSecond * Seconds; ++n) {
      bbs.Append(NameNumber(n));
      std::this_thread::sleep_until(start +
                                    std::chrono::microseconds(1000000 / PerSecond) * (n + 1));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = tov.CpuSeconds() - cpuBefore;
    done = true;
    reader.join();
    // The final append, distinct from all before it, must come through.
    const std::string last = "Last Caller";
    const std::size_t from = tov.Output.size();
    const auto lastWrite = Clock::now();
    bbs.Append(last);
    if (!tov.WaitForAfter(last, from)) {
      state.SkipWithError("tov fell behind the burst");
      return;
    }
    const double behind = std::chrono::duration<double>(Clock::now() - lastWrite).count();
    state.SetIterationTime(wall);
    state.counters["appends"] = n;
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    state.counters["last_append_to_row_ms"] = 1000.0 * behind;
  }
}
BENCHMARK_CAPTURE(BM_BurstOfAppends, inotify, false)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// ERRORS.LOG of `lines` lines, the viewer open on it; false when it did not open.
// Date lines of about 40 bytes, or (`errors`) mostly error lines of about 23,
// the size of a log written for years.
bool OpenErrorLog(benchmark::State& state, const BenchBbs& bbs, Tov& tov, std::int64_t lines,
                  bool errors) {
  {
    std::ofstream out(bbs.Directory + "/ERRORS.LOG", std::ios::binary);
    for (std::int64_t i = 0; i < lines; ++i)
      out << (!errors || i % 8 == 0 ? "Date    : 03-02-94 02:14:07 line " : "V  Carrier lost ") << i
          << "\r\n";
  }
  if (!tov.WaitFor("ERRORS.LOG found.", 60000)) {
    state.SkipWithError("no error-log offer");
    return false;
  }
  [[maybe_unused]] ssize_t sent = write(tov.Master, "x", 1);
  if (!tov.WaitFor("there have been occured", 120000)) {
    state.SkipWithError("no viewer");
    return false;
  }
  tov.Drain();
  return true;
}

// ERRORS.LOG of state.range(0) lines open in the viewer: a line appended, until
// it is in the window. Only what was appended is read, so this hardly grows
// with the file.
void BM_ErrorLogAppendToWindow(benchmark::State& state) {
  BenchBbs bbs;
  Tov tov(bbs.Directory, false);
  if (!OpenErrorLog(state, bbs, tov, state.range(0), false)) return;
  const std::string log = bbs.Directory + "/ERRORS.LOG";
  int n = 0;
  for (auto _ : state) {
    const std::string line = "V  " + NameNumber(n++);
    const std::size_t from = tov.Output.size();
    const auto start = Clock::now();
    std::ofstream(log, std::ios::binary | std::ios::app) << line << "\r\n";
    if (!tov.WaitForAfter(line, from, 60000)) return state.SkipWithError("the line never showed");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    tov.Drain(300);
  }
}
BENCHMARK(BM_ErrorLogAppendToWindow)
    ->Arg(1000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The BBS appending 2,000 error lines a second for TOV_BENCH_BURST_SECONDS
// (default 10) to an ERRORS.LOG of state.range(0) lines open in the viewer:
// tov's CPU meanwhile, and the time from one more line to the window.
void BM_ErrorLogBurst(benchmark::State& state) {
  constexpr int PerSecond = 2000;
  const char* setting = std::getenv("TOV_BENCH_BURST_SECONDS");
  const int seconds = setting != nullptr && std::atoi(setting) > 0 ? std::atoi(setting) : 10;
  BenchBbs bbs;
  Tov tov(bbs.Directory, false);
  if (!OpenErrorLog(state, bbs, tov, state.range(0), true)) return;
  const std::string log = bbs.Directory + "/ERRORS.LOG";
  std::ofstream out(log, std::ios::binary | std::ios::app);
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread reader([&] {
      while (!done) tov.Drain(20);
    });
    const double cpuBefore = tov.CpuSeconds();
    const auto start = Clock::now();
    int n = 0;
    for (; n < PerSecond * seconds; ++n) {
      out << "V  Carrier lost in the burst " << n << "\r\n" << std::flush;
      std::this_thread::sleep_until(start +
                                    std::chrono::microseconds(1000000 / PerSecond) * (n + 1));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = tov.CpuSeconds() - cpuBefore;
    done = true;
    reader.join();
    // Differs from the line above it in every column, so it is sent whole.
    const std::string last = NameNumber(7);
    const std::size_t from = tov.Output.size();
    const auto lastWrite = Clock::now();
    out << last << "\r\n" << std::flush;
    if (!tov.WaitForAfter(last, from, 60000))
      return state.SkipWithError("tov fell behind the burst");
    state.SetIterationTime(wall);
    state.counters["appends"] = n;
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    state.counters["last_append_to_window_ms"] =
        1000.0 * std::chrono::duration<double>(Clock::now() - lastWrite).count();
    state.counters["peak_memory_per_file_byte"] =
        tov.PeakMegabytes() * 1024 * 1024 / static_cast<double>(fs::file_size(log));
  }
}
BENCHMARK(BM_ErrorLogBurst)
    ->Arg(1000000)
    ->Arg(8000000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_IdleWithWatches(benchmark::State& state, bool fallback) {
  const char* setting = std::getenv("TOV_BENCH_IDLE_SECONDS");
  const int seconds = setting != nullptr && std::atoi(setting) > 0 ? std::atoi(setting) : 60;
  BenchBbs bbs;
  Tov tov(bbs.Directory, fallback);
  if (!OnTheList(state, tov)) return;
  for (auto _ : state) {
    const double before = tov.CpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = tov.CpuSeconds() - before;
    state.SetIterationTime(wall);
    state.counters["cpu_seconds"] = cpu;
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
  }
}
BENCHMARK_CAPTURE(BM_IdleWithWatches, inotify, false)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_IdleWithWatches, fallback, true)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
