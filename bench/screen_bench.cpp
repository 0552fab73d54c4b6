// The terminal side of tov, measured:
// - the real terminal backend flushing a fully changed screen, one changed row
//   and one changed cell into a pseudo-terminal: time, and bytes sent to the
//   terminal (a row should cost under 10% of a full repaint);
// - the real tov binary: time from start to its first drawn screen, and the CPU
//   it uses while it waits for a key (under 1% of one core; a busy-polling loop
//   would use 100%). TOV_BENCH_IDLE_SECONDS sets the wait (default 10);
// - the caller list of the demo BBS: bytes sent for a bar move, a name scroll
//   and a marquee scroll against the whole list screen (a key redraws only what
//   it changes: the two rows of a bar move, the marquee's cells);
// - decoding the bytes of a burst of keys.
//
// Linked with the real terminal platform, not the headless one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.hpp"
#include "platform/key_decoder.hpp"
#include "tov_process.hpp"

namespace {

// A pseudo-terminal whose other side is read and counted by a thread, so that the
// backend never blocks on a full terminal.
struct CountingTerminal {
  int Master = -1, Slave = -1;
  std::atomic<long long> Bytes{0};
  std::atomic<bool> Stop{false};
  std::thread Reader;

  CountingTerminal() {
    winsize size{};
    size.ws_col = platform::ScreenColumns;
    size.ws_row = platform::ScreenRows;
    if (openpty(&Master, &Slave, nullptr, nullptr, &size) != 0) {
      std::perror("openpty");
      std::exit(1);
    }
    fcntl(Master, F_SETFD, FD_CLOEXEC);
    fcntl(Slave, F_SETFD, FD_CLOEXEC);
    Reader = std::thread([this] {
      char buffer[65536];
      while (!Stop) {
        pollfd p{Master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        ssize_t n = read(Master, buffer, sizeof buffer);
        if (n > 0) Bytes += n;
        if (n <= 0 && errno != EINTR && errno != EAGAIN) break;
      }
    });
  }
  ~CountingTerminal() {
    Stop = true;
    Reader.join();
    close(Slave);
    close(Master);
  }
  // Waits until everything written so far has been read.
  long long Settled() {
    long long seen = -1;
    for (int quiet = 0; quiet < 3;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      long long now = Bytes;
      quiet = now == seen ? quiet + 1 : 0;
      seen = now;
    }
    return seen;
  }
};

CountingTerminal& Terminal() {
  static CountingTerminal terminal;
  return terminal;
}

// Makes the pseudo-terminal tov's standard input and output while a benchmark
// runs, and gives the real ones back for the report.
class OnTerminal {
 public:
  OnTerminal() {
    std::cout.flush();
    std::fflush(stdout);
    SavedIn = dup(STDIN_FILENO);
    SavedOut = dup(STDOUT_FILENO);
    dup2(Terminal().Slave, STDIN_FILENO);
    dup2(Terminal().Slave, STDOUT_FILENO);
    if (!Started) {
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      platform::StartConsole(true);
      // Ctrl-C must still stop the benchmark itself.
      for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
      platform::Flush();
      Started = true;
    }
  }
  ~OnTerminal() {
    std::fflush(stdout);
    dup2(SavedIn, STDIN_FILENO);
    dup2(SavedOut, STDOUT_FILENO);
    close(SavedIn);
    close(SavedOut);
  }
  OnTerminal(const OnTerminal&) = delete;
  OnTerminal& operator=(const OnTerminal&) = delete;

  static void StopAll() {
    if (!Started) return;
    OnTerminal on;
    platform::StopConsole();
    Started = false;
  }

 private:
  int SavedIn = -1, SavedOut = -1;
  static inline bool Started = false;
};

// Fills cells [first, first + count) so that every one of them differs from the
// turn before: letters in white on blue, then digits in yellow on red. (Text
// that only moves along would let curses shift it instead of sending it.)
void ChangeCells(int first, int count, int turn) {
  for (int i = first; i < first + count; ++i) {
    const bool even = turn % 2 == 0;
    platform::ScreenMemory[i * 2] =
        static_cast<std::uint8_t>(even ? 'a' + (i * 7) % 26 : '0' + (i * 3) % 10);
    platform::ScreenMemory[i * 2 + 1] = even ? 0x1F : 0x4E;
  }
}

long long BytesPerFlush(benchmark::State& state, int first, int count) {
  OnTerminal on;
  CountingTerminal& terminal = Terminal();
  int turn = 0;
  ChangeCells(0, platform::ScreenColumns * platform::ScreenRows, turn++);
  platform::Flush();
  long long before = terminal.Settled();
  long long flushes = 0;
  for (auto _ : state) {
    ChangeCells(first, count, turn++);
    platform::Flush();
    ++flushes;
  }
  long long bytes = terminal.Settled() - before;
  return flushes > 0 ? bytes / flushes : 0;
}

constexpr int AllCells = platform::ScreenColumns * platform::ScreenRows;

void BM_FlushFullScreen(benchmark::State& state) {
  state.counters["bytes_per_flush"] = static_cast<double>(BytesPerFlush(state, 0, AllCells));
}
BENCHMARK(BM_FlushFullScreen)->Unit(benchmark::kMicrosecond);

void BM_FlushOneRow(benchmark::State& state) {
  long long row = BytesPerFlush(state, 12 * platform::ScreenColumns, platform::ScreenColumns);
  state.counters["bytes_per_flush"] = static_cast<double>(row);
  // Against a full repaint of the same screen, measured here once more.
  static long long full = 0;
  if (full == 0) {
    OnTerminal on;
    ChangeCells(0, AllCells, 0);
    platform::Flush();
    long long before = Terminal().Settled();
    ChangeCells(0, AllCells, 1);
    platform::Flush();
    full = Terminal().Settled() - before;
  }
  state.counters["percent_of_full_repaint"] =
      full > 0 ? 100.0 * static_cast<double>(row) / static_cast<double>(full) : 0.0;
}
BENCHMARK(BM_FlushOneRow)->Unit(benchmark::kMicrosecond);

void BM_FlushOneCell(benchmark::State& state) {
  state.counters["bytes_per_flush"] = static_cast<double>(BytesPerFlush(state, 1000, 1));
}
BENCHMARK(BM_FlushOneCell)->Unit(benchmark::kMicrosecond);

void BM_FlushUnchanged(benchmark::State& state) {
  OnTerminal on;
  long long before = Terminal().Settled();
  for (auto _ : state) platform::Flush();
  state.counters["bytes_total"] = static_cast<double>(Terminal().Settled() - before);
}
BENCHMARK(BM_FlushUnchanged)->Unit(benchmark::kMicrosecond);

// The text of the message box, the last thing of the first screen.
constexpr const char* FirstScreenText = "does NOT exist.";

void BM_StartUpToFirstScreen(benchmark::State& state) {
  for (auto _ : state) {
    auto start = BenchClock::now();
    TovProcess tov;
    if (!tov.WaitFor(FirstScreenText)) {
      state.SkipWithError("tov did not draw its first screen");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(BenchClock::now() - start).count());
  }
}
BENCHMARK(BM_StartUpToFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_IdleWaitingForAKey(benchmark::State& state) {
  const char* setting = std::getenv("TOV_BENCH_IDLE_SECONDS");
  const int seconds = setting != nullptr && std::atoi(setting) > 0 ? std::atoi(setting) : 10;
  for (auto _ : state) {
    TovProcess tov;
    if (!tov.WaitFor(FirstScreenText)) {
      state.SkipWithError("tov did not draw its first screen");
      return;
    }
    double before = tov.CpuSeconds();
    auto start = BenchClock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double wall = std::chrono::duration<double>(BenchClock::now() - start).count();
    double cpu = tov.CpuSeconds() - before;
    state.SetIterationTime(wall);
    state.counters["cpu_seconds"] = cpu;
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
  }
}
BENCHMARK(BM_IdleWaitingForAKey)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// Node 1 of a freshly written demo BBS as a one-node BBS, past its error-log
// offer: the list screen drawn, the bytes of that whole screen counted.
struct DemoList {
  std::string Root;
  std::unique_ptr<TovProcess> Tov;
  std::size_t WholeScreen = 0;

  bool Start() {
    char pattern[] = "/tmp/tov-bench-demo-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    Root = pattern;
    std::string write = std::string("'") + TOV_DEMO_BINARY + "' '" + Root + "' >/dev/null";
    if (std::system(write.c_str()) != 0) return false;
    std::string node = Root + "/BBS/NODE1";
    Tov = std::make_unique<TovProcess>(node.c_str());
    if (!Tov->WaitFor("ERRORS.LOG found.")) return false;
    Tov->ReadUntilQuiet();
    Tov->Send("\x1b");
    WholeScreen = Tov->ReadUntilQuiet(200);  // past the Esc delay
    return WholeScreen > 0;
  }
  ~DemoList() {
    Tov.reset();
    std::error_code ignored;
    if (!Root.empty()) std::filesystem::remove_all(Root, ignored);
  }
};

// Bytes the terminal gets for a key on the list, beside the whole list screen.
// The key and its opposite take turns, so that every press changes something.
void BM_CallerListKey(benchmark::State& state, const std::string& key, const std::string& back) {
  DemoList demo;
  if (!demo.Start()) {
    state.SkipWithError("the demo's caller list did not appear");
    return;
  }
  std::size_t bytes = 0, presses = 0;
  for (auto _ : state) {
    for (const std::string* k : {&key, &back}) {
      demo.Tov->Send(*k);
      bytes += demo.Tov->ReadUntilQuiet();
      ++presses;
    }
  }
  double perKey = static_cast<double>(bytes) / static_cast<double>(presses);
  state.counters["bytes_per_key"] = perKey;
  state.counters["whole_list_screen_bytes"] = static_cast<double>(demo.WholeScreen);
  state.counters["percent_of_whole_screen"] =
      100.0 * perKey / static_cast<double>(demo.WholeScreen);
}
BENCHMARK_CAPTURE(BM_CallerListKey, BarMove, std::string("\x1b[B"), std::string("\x1b[A"))
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_CallerListKey, NameScroll, std::string("\x1b[C"), std::string("\x1b[D"))
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_CallerListKey, MarqueeScroll, std::string("\x1b[1;5C"),
                  std::string("\x1b[1;5D"))
    ->Iterations(10);

// Keys as a terminal sends them: arrows, function keys with modifiers, Alt
// letters, text.
void BM_DecodeKeys(benchmark::State& state) {
  platform::KeyDecoder decoder;
  platform::BuildKeyDecoder(decoder, "xterm-256color");
  std::string burst;
  for (int i = 0; i < 50; ++i)
    burst += "\033[A\033[B\033[1;5D\033[19;2~\033OP\033[1;3P\033u\033p Night Owl\r\177";
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    out.clear();
    std::size_t at = 0;
    while (at < burst.size()) {
      std::size_t used = 0;
      bool breakSeen = false;
      std::string rest = burst.substr(at, 16);
      platform::DecodeKey(decoder, rest, true, used, out, breakSeen);
      at += used;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(burst.size()));
}
BENCHMARK(BM_DecodeKeys);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  OnTerminal::StopAll();
  benchmark::Shutdown();
  return 0;
}
