// The two long reads of the real tov binary, in a pseudo-terminal, against the
// reference tools on the same files in the same run (warm page cache):
//  - the SYSTEM.LOG visit search over a 1 GB log, the visit near its end: from
//    F10 to the window and its counts drawn, against `cat FILE > /dev/null`
//    (target: within 2.5 times) and `grep -c -F "<name> online" FILE` (target:
//    not slower); the growth of tov's peak memory meanwhile (independent of the
//    log's size);
//  - the ERRORS.LOG viewer over a log of 10,000,000 lines: from the key to the
//    window drawn, each viewing by a fresh tov after a pause, against
//    `dd if=FILE of=/dev/null bs=<file size>` after the same pause (target:
//    within 1.5 times); the growth of tov's peak memory against the file's size
//    (target: within 1.25 times); leaving the viewer, from Enter to the caller
//    list drawn again (target: under 10 ms, the list's freeing included), and
//    the memory given back by then.
//  - one line of scrolling in that viewer: the mean bytes sent for Down from its
//    first page, against `less` and `j` on the same file (target: at most 2
//    times), with the terminal answering that it knows left and right margins
//    as xterm does, and not answering (curses alone).
// Each figure is the best of its runs, and the first viewing is printed on its
// own; the ratios are printed at the end.
// TOV_BENCH_SYSTEM_LOG_MB and TOV_BENCH_ERROR_LOG_LINES make the files smaller
// (defaults 1024 and 10000000). The files are written to a directory under
// TMPDIR (default /tmp), which needs room for both, and removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixture/callers.hpp"
#include "fixture/writer.hpp"
#include "program_runs.hpp"
#include "screen/toolkit.hpp"
#include "support/fresh_console.hpp"
#include "tov_process.hpp"
#include "viewers/line_list.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double MiB = 1024.0 * 1024.0;
const std::string WantedName = "Wanted Caller";
const std::string NameOnline = WantedName + " online";
constexpr const char* KeyF10 = "\x1b[21~";

long long Setting(const char* name, long long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoll(text) > 0 ? std::atoll(text) : fallback;
}

// The best time of each measurement, for the ratios at the end.
struct Best {
  double Search = 0, Cat = 0, Grep = 0;
  double ErrorLoad = 0, Dd = 0, Leave = 0;
  double ErrorFirstLoad = 0;  // the first viewing, not a best
  double SearchPeakGrowth = 0, ErrorPeakPerFileByte = 0, ErrorKeptAfterLeaving = 0;
};
Best Figures;

void KeepBest(double& best, double seconds) {
  best = best == 0 ? seconds : std::min(best, seconds);
}

// One node of a demo BBS, as a one-node BBS, whose only caller is the wanted one
// and whose SYSTEM.LOG and ERRORS.LOG are the large files. Removed at exit.
struct Node {
  std::string Root, Directory;
  std::uintmax_t SystemLogBytes = 0, ErrorLogBytes = 0;
  bool Ready = false;

  Node() {
    Root = fixture::TempDirectory("speed-bench");
    const std::string write = std::string("'") + TOV_DEMO_BINARY + "' '" + Root + "' >/dev/null";
    if (std::system(write.c_str()) != 0) return;
    Directory = Root + "/BBS/NODE1/";
    fixture::WriteFile(
        Directory + "SLCALLER.BBS",
        fixture::CallerFileBytes({{WantedName, 14400, "03-14-94", "09:15", "09:48"}}));
    WriteSystemLog(static_cast<std::size_t>(Setting("TOV_BENCH_SYSTEM_LOG_MB", 1024)) << 20);
    WriteErrorLog(Setting("TOV_BENCH_ERROR_LOG_LINES", 10'000'000));
    // Written back before anything is measured: a write-back of a gigabyte
    // going on meanwhile would slow whichever run came first.
    sync();
    SystemLogBytes = fs::file_size(Directory + "SYSTEM.LOG");
    ErrorLogBytes = fs::file_size(Directory + "ERRORS.LOG");
    Ready = true;
  }
  ~Node() {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }

  // Visits of many callers, as the BBS writes them; the wanted one on
  // 14-Mar-94 at 09:15 is the tenth from the end.
  void WriteSystemLog(std::size_t target) const {
    std::ofstream out(Directory + "SYSTEM.LOG", std::ios::binary | std::ios::trunc);
    std::string chunk;
    std::size_t written = 0;
    for (int visit = 1, after = -1; after != 0; ++visit) {
      const bool wanted = after < 0 && written + chunk.size() + 20'000 >= target;
      if (wanted) after = 10;
      if (after > 0 && !wanted) --after;
      // Appended piece by piece: g++ 12 at -O3 gives a false -Wrestrict for a
      // literal added to a temporary string.
      std::string day = "14-Mar-94", caller = WantedName;
      if (!wanted) {
        day = "0";
        day += std::to_string(1 + visit % 9);
        day += "-Feb-94";
        caller = "Caller ";
        caller += std::to_string(visit % 5000);
      }
      const std::string at = day + (wanted ? " 09:15  " : " 11:42  ");
      chunk += std::string(60, '*') + "\r\n";
      chunk += at + caller + " online at 14400 baud, node 1\r\n";
      chunk += at + "Read " + std::to_string(visit % 90) + " messages in area 1 (General)\r\n";
      chunk += at + "Message #" + std::to_string(visit) + " entered in area 1 (General)\r\n";
      chunk += at + "Download: FILE" + std::to_string(visit % 977) + ".ZIP (112 KB)\r\n";
      chunk += at + "Upload: NEWS" + std::to_string(visit % 313) + ".TXT (6 KB)\r\n";
      chunk += at + caller + " offline\r\n";
      if (chunk.size() > (1u << 22) || after == 0) {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        written += chunk.size();
        chunk.clear();
      }
    }
  }

  // Entries of five lines, as the BBS writes them.
  void WriteErrorLog(long long lines) const {
    std::ofstream out(Directory + "ERRORS.LOG", std::ios::binary | std::ios::trunc);
    std::string chunk;
    for (long long entry = 0; entry * 5 < lines; ++entry) {
      chunk += "Date    : " + std::to_string(10 + entry % 3) + "-" +
               std::to_string(10 + entry % 18) + "-93 02:14:07\r\n";
      chunk += "Version : Tarnwick 2.10, node 1\r\n";
      chunk +=
          "Error   : Carrier lost during a Zmodem upload, entry " + std::to_string(entry) + "\r\n";
      chunk += "Module  : TRANSFER\r\n\r\n";
      if (chunk.size() > (1u << 22)) {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        chunk.clear();
      }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
};

Node& TheNode() {
  static Node node;
  return node;
}

// Runs a program with its standard output to `output` and its errors to
// /dev/null; the wall time in seconds, or a negative number when it failed.
double Run(std::vector<std::string> arguments, const std::string& output) {
  const auto run = program_runs::SpawnAndWait(std::move(arguments), output, true);
  if (!run.Ran || !WIFEXITED(run.Status) || WEXITSTATUS(run.Status) != 0) return -1;
  return run.Seconds;
}

// The seconds from `sent` to the last bytes of the screen that follows once
// `marker` has come (tov sends nothing more until a key).
bool SecondsToScreen(TovProcess& tov, const std::string& marker, BenchClock::time_point sent,
                     double& seconds) {
  if (!tov.WaitFor(marker, 60'000)) return false;
  tov.ReadUntilQuiet(150);
  seconds = std::chrono::duration<double>(tov.LastOutput - sent).count();
  return true;
}

// tov at the caller list of the node, past the error log's offer.
bool AtCallerList(TovProcess& tov) {
  if (!tov.WaitFor("ERRORS.LOG found.")) return false;
  tov.ReadUntilQuiet();
  tov.Send("\x1b");
  if (!tov.WaitFor("LogOff")) return false;
  tov.ReadUntilQuiet(200);  // past the Esc delay
  return true;
}

void BM_SystemLogVisitSearch(benchmark::State& state) {
  Node& node = TheNode();
  if (!node.Ready) return state.SkipWithError("the demo BBS could not be written");
  TovProcess tov(node.Directory.c_str());
  if (!AtCallerList(tov)) return state.SkipWithError("the caller list did not appear");
  double growth = 0;
  for (auto _ : state) {
    const long long before = tov.StatusBytes("VmRSS");
    tov.Output.clear();
    const auto sent = BenchClock::now();
    tov.Send(KeyF10);
    double seconds = 0;
    if (!SecondsToScreen(tov, "--- Pages", sent, seconds))
      return state.SkipWithError("the visit was not found");
    state.SetIterationTime(seconds);
    KeepBest(Figures.Search, seconds);
    growth = std::max(growth, static_cast<double>(tov.StatusBytes("VmHWM") - before));
    tov.Send("\r");
    if (!tov.WaitFor("LogOff")) return state.SkipWithError("the caller list did not come back");
    tov.ReadUntilQuiet();
  }
  Figures.SearchPeakGrowth = growth;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(node.SystemLogBytes));
  state.counters["file_MB"] = static_cast<double>(node.SystemLogBytes) / MiB;
  state.counters["peak_growth_KB"] = growth / 1024.0;
}

void BM_CatSystemLog(benchmark::State& state) {
  Node& node = TheNode();
  for (auto _ : state) {
    double seconds = Run({"cat", node.Directory + "SYSTEM.LOG"}, "/dev/null");
    if (seconds < 0) return state.SkipWithError("cat failed");
    state.SetIterationTime(seconds);
    KeepBest(Figures.Cat, seconds);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(node.SystemLogBytes));
}

// The count goes to a file: with its output on /dev/null, GNU grep stops at the
// first match.
void BM_GrepNameOnline(benchmark::State& state) {
  Node& node = TheNode();
  for (auto _ : state) {
    double seconds = Run({"grep", "-c", "-F", NameOnline, node.Directory + "SYSTEM.LOG"},
                         node.Root + "/grep-count");
    if (seconds < 0) return state.SkipWithError("grep failed");
    state.SetIterationTime(seconds);
    KeepBest(Figures.Grep, seconds);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(node.SystemLogBytes));
}

// One viewing of the error log by a tov of its own, so the peak is the viewer's.
struct ErrorLogRun {
  double ToWindow = 0, Leaving = 0;  // seconds
  double PeakGrowth = 0, Kept = 0;   // bytes
  const char* Failure = nullptr;
};

ErrorLogRun ViewErrorLogOnce(const Node& node) {
  ErrorLogRun run;
  TovProcess tov(node.Directory.c_str());
  if (!tov.WaitFor("ERRORS.LOG found.")) return run.Failure = "no error log offer", run;
  tov.ReadUntilQuiet();
  const long long before = tov.StatusBytes("VmRSS");
  tov.Output.clear();
  const auto sent = BenchClock::now();
  tov.Send("x");
  if (!SecondsToScreen(tov, " errors.", sent, run.ToWindow))
    return run.Failure = "the error log was not shown", run;
  run.PeakGrowth = static_cast<double>(tov.StatusBytes("VmHWM") - before);
  tov.Output.clear();
  const auto left = BenchClock::now();
  tov.Send("\r");
  if (!SecondsToScreen(tov, "LogOff", left, run.Leaving))
    return run.Failure = "the caller list did not come after the error log", run;
  run.Kept = static_cast<double>(tov.StatusBytes("VmRSS") - before);
  return run;
}

// Each viewing is as a sysop meets it: a fresh tov after a pause of a few
// seconds (TOV_BENCH_PAUSE_SECONDS, default 3), in which the kernel's memory
// settles as it does between two uses. The first viewing, the first after the
// files were written, is printed beside the best of the later ones.
void Pause() {
  std::this_thread::sleep_for(std::chrono::seconds(Setting("TOV_BENCH_PAUSE_SECONDS", 3)));
}

void BM_ErrorLogToWindow(benchmark::State& state) {
  Node& node = TheNode();
  if (!node.Ready) return state.SkipWithError("the demo BBS could not be written");
  Pause();
  const ErrorLogRun first = ViewErrorLogOnce(node);
  if (first.Failure) return state.SkipWithError(first.Failure);
  state.counters["first_run_ms"] = first.ToWindow * 1000.0;
  Figures.ErrorFirstLoad = first.ToWindow;
  double growth = 0, kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Pause();
    state.ResumeTiming();
    const ErrorLogRun run = ViewErrorLogOnce(node);
    if (run.Failure) return state.SkipWithError(run.Failure);
    state.SetIterationTime(run.ToWindow);
    KeepBest(Figures.ErrorLoad, run.ToWindow);
    KeepBest(Figures.Leave, run.Leaving);
    growth = std::max(growth, run.PeakGrowth);
    kept = std::max(kept, run.Kept);
  }
  const auto bytes = static_cast<double>(node.ErrorLogBytes);
  Figures.ErrorPeakPerFileByte = growth / bytes;
  Figures.ErrorKeptAfterLeaving = kept;
  state.counters["file_MB"] = bytes / MiB;
  state.counters["peak_growth_per_file_byte"] = growth / bytes;
  state.counters["leave_to_list_ms"] = Figures.Leave * 1000.0;
  state.counters["kept_after_leaving_MB"] = kept / MiB;
}

void BM_DdErrorLog(benchmark::State& state) {
  Node& node = TheNode();
  const std::string file = node.Directory + "ERRORS.LOG";
  for (auto _ : state) {
    state.PauseTiming();
    Pause();  // as the viewer is measured
    state.ResumeTiming();
    double seconds =
        Run({"dd", "if=" + file, "of=/dev/null", "bs=" + std::to_string(node.ErrorLogBytes)},
            "/dev/null");
    if (seconds < 0) return state.SkipWithError("dd failed");
    state.SetIterationTime(seconds);
    KeepBest(Figures.Dd, seconds);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(node.ErrorLogBytes));
}

// One key on the window over the large ERRORS.LOG, kept whole as the viewer
// keeps it (here in this program, on the headless platform), the window drawn
// after it; the key alternates with its opposite so that every one moves.
void BM_FileListKey(benchmark::State& state) {
  static viewers::LineList list;
  if (list.Count == 0 &&
      viewers::LoadFileLines(list, TheNode().Directory + "ERRORS.LOG", [](std::string_view) {}))
    return state.SkipWithError("ERRORS.LOG could not be read");
  support::FreshConsole();
  viewers::LineWindow window;
  window.LineLimit = list.Count + 1;
  window.NodeCount = list.Count;
  window.Page = 6;
  viewers::LineDown(list.Count / 2, window.TopLine, list);
  const int key = static_cast<int>(state.range(0));
  const int back = key == screen::KeyHome   ? screen::KeyEnd
                   : key == screen::KeyEnd  ? screen::KeyHome
                   : key == screen::KeyPgDn ? screen::KeyPgUp
                                            : screen::KeyPgDn;
  for (auto _ : state) {
    viewers::ScrollKey(window, list, key);
    viewers::DrawLineWindow(18, 3, 14, 6, window.LineLimit, window.ColumnOffset, window.TopLine, 40,
                            list);
    state.PauseTiming();
    viewers::ScrollKey(window, list, back);
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(list.Count);
  state.SetLabel(key == screen::KeyHome   ? "Home"
                 : key == screen::KeyEnd  ? "End"
                 : key == screen::KeyPgDn ? "PgDn"
                                          : "PgUp");
}

// ---- one line of scrolling: the bytes sent to the terminal, beside less ----

constexpr int ScrollSteps = 50;  // lines scrolled, ten of the log's five-line entries
constexpr const char* MarginsQuestion = "\x1b[?69$p";
constexpr const char* MarginsAnswer = "\x1b[?69;2$y";  // as xterm answers: known, not set

// A program other than tov in an 80x25 pseudo-terminal of its own.
struct PtyProgram {
  pid_t Pid = -1;
  int Master = -1;
  explicit PtyProgram(std::vector<std::string> arguments) {
    winsize size{};
    size.ws_col = platform::ScreenColumns;
    size.ws_row = platform::ScreenRows;
    Pid = forkpty(&Master, nullptr, nullptr, &size);
    if (Pid == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      unsetenv("LESS");
      unsetenv("LESSOPEN");
      unsetenv("LESSCLOSE");
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  ~PtyProgram() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    if (Master >= 0) close(Master);
  }
  // The bytes that come until nothing more does for quietMs.
  std::size_t ReadUntilQuiet(int quietMs) const {
    std::size_t total = 0;
    char buffer[8192];
    for (pollfd p{Master, POLLIN, 0}; poll(&p, 1, quietMs) > 0;) {
      const ssize_t n = read(Master, buffer, sizeof buffer);
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
    return total;
  }
};

struct ScrollFigures {
  double Tov = 0, TovCursesAlone = 0, Less = 0;  // bytes a step
} Scrolls;

// Down in the error log viewer from its first page on, a line at a time: the
// mean bytes a step, with the terminal answering that it knows left and right
// margins (range 1) or not answering (range 0: curses alone, as before).
void BM_ScrollOneLine(benchmark::State& state) {
  Node& node = TheNode();
  if (!node.Ready) return state.SkipWithError("the demo BBS could not be written");
  const bool answer = state.range(0) == 1;
  double perStep = 0;
  for (auto _ : state) {
    TovProcess tov(node.Directory.c_str());
    if (!tov.WaitFor(MarginsQuestion)) return state.SkipWithError("tov did not ask about margins");
    if (answer) tov.Send(MarginsAnswer);
    if (!tov.WaitFor("ERRORS.LOG found.")) return state.SkipWithError("no error log offer");
    tov.ReadUntilQuiet();
    tov.Send("x");
    if (!tov.WaitFor(" errors.", 60'000)) return state.SkipWithError("no error log shown");
    tov.ReadUntilQuiet(150);
    tov.Send("\x1b[H");  // Home: the first page
    tov.ReadUntilQuiet(150);
    std::size_t bytes = 0;
    for (int step = 0; step < ScrollSteps; ++step) {
      tov.Send("\x1b[B");
      bytes += tov.ReadUntilQuiet(60);
    }
    perStep = static_cast<double>(bytes) / ScrollSteps;
  }
  (answer ? Scrolls.Tov : Scrolls.TovCursesAlone) = perStep;
  state.counters["bytes_per_line"] = perStep;
  state.SetLabel(answer ? "margins known" : "curses alone");
}

// less on the same file, j a line at a time from its first page: the mean bytes a step.
void BM_LessScrollOneLine(benchmark::State& state) {
  Node& node = TheNode();
  if (!node.Ready) return state.SkipWithError("the demo BBS could not be written");
  double perStep = 0;
  for (auto _ : state) {
    PtyProgram less({"less", node.Directory + "ERRORS.LOG"});
    if (less.ReadUntilQuiet(500) == 0) return state.SkipWithError("less showed nothing");
    std::size_t bytes = 0;
    for (int step = 0; step < ScrollSteps; ++step) {
      [[maybe_unused]] ssize_t n = write(less.Master, "j", 1);
      bytes += less.ReadUntilQuiet(60);
    }
    perStep = static_cast<double>(bytes) / ScrollSteps;
  }
  Scrolls.Less = perStep;
  state.counters["bytes_per_line"] = perStep;
}

// The files are read once before any run, so every run finds them in the cache.
void BM_WarmCache(benchmark::State& state) {
  Node& node = TheNode();
  for (auto _ : state)
    for (const char* name : {"SYSTEM.LOG", "ERRORS.LOG"})
      Run({"cat", node.Directory + name}, "/dev/null");
}

BENCHMARK(BM_WarmCache)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemLogVisitSearch)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatSystemLog)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrepNameOnline)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErrorLogToWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdErrorLog)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollOneLine)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LessScrollOneLine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileListKey)
    ->Arg(screen::KeyHome)
    ->Arg(screen::KeyEnd)
    ->Arg(screen::KeyPgDn)
    ->Arg(screen::KeyPgUp)
    ->Unit(benchmark::kMicrosecond);

void Ratio(const char* what, double figure, double reference, const char* target) {
  if (figure <= 0 || reference <= 0) return;
  std::printf("  %-44s %8.1f ms / %8.1f ms = %5.2fx  (target %s)\n", what, figure * 1000.0,
              reference * 1000.0, figure / reference, target);
}

void PrintRatios() {
  const Best& b = Figures;
  std::printf("\nBest runs, measured in this run:\n");
  Ratio("visit search / cat", b.Search, b.Cat, "within 2.5x");
  Ratio("visit search / grep -c -F \"<name> online\"", b.Search, b.Grep, "at most 1x");
  Ratio("error log to window / dd bs=<file size>", b.ErrorLoad, b.Dd, "within 1.5x");
  Ratio("first viewing of it / dd bs=<file size>", b.ErrorFirstLoad, b.Dd, "within 1.5x");
  if (b.ErrorPeakPerFileByte > 0)
    std::printf("  %-44s %5.2fx the file  (target within 1.25x)\n", "error log peak memory growth",
                b.ErrorPeakPerFileByte);
  if (b.Leave > 0)
    std::printf("  %-44s %8.1f ms, %.1f MB kept  (target under 10 ms, memory returned)\n",
                "leaving the error log, to the list drawn", b.Leave * 1000.0,
                b.ErrorKeptAfterLeaving / MiB);
  std::printf("  %-44s %8.1f KB\n", "visit search peak memory growth", b.SearchPeakGrowth / 1024.0);
  if (Scrolls.Tov > 0 && Scrolls.Less > 0)
    std::printf("  %-44s %6.1f B / %6.1f B = %5.2fx  (target at most 2x; curses alone %.1f B)\n",
                "one line of scrolling / less", Scrolls.Tov, Scrolls.Less,
                Scrolls.Tov / Scrolls.Less, Scrolls.TovCursesAlone);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  PrintRatios();
  benchmark::Shutdown();
  return 0;
}
