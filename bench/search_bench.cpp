// Search in the error log viewer over an ERRORS.LOG of ten million lines (two
// million entries as the BBS writes them, 276 MB):
//  - a text that is nowhere in the log: the time from Enter on the question to
//    "Not found", beside `grep -c -i -F` (target: not slower) and `rg -c -i -F`
//    (target: within 2 times) of the same text over the same file in the same
//    run, for a text of 14 characters, for short ones and for one longer than
//    every line;
//  - the filter's work, every line that holds a text (MatchingLines), for the
//    missing texts and for one every entry holds, beside the same grep
//    (target: within 2 times);
//  - n on a text found every five lines: the key to the redrawn window with the
//    match marked (should take microseconds).
// The viewer is the real one on the headless console; it loads the file once
// and every search is one key of the same viewing. The ratios of the best runs
// are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bbs/state.hpp"
#include "fixture/writer.hpp"
#include "platform/headless.hpp"
#include "program_runs.hpp"
#include "screen/toolkit.hpp"
#include "support/fresh_console.hpp"
#include "viewers/line_list.hpp"
#include "viewers/search.hpp"
#include "viewers/viewers.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Entries = 2'000'000;  // five lines each
constexpr double MiB = 1024.0 * 1024.0;

// The texts searched for: four that no line holds (the second and third short,
// the third of the commonest letter; the fourth longer than every line, so its
// time is that of going through the list alone) and one that every entry holds.
const char* const Missing[] = {"Kermit timeout", "#", "ee",
                               "a text of sixty characters, longer than any line of the log."};
constexpr const char* EveryEntry = "module";

// The missing texts (0 to 3), then the one every entry holds (4).
std::string Searched(std::int64_t which) {
  return which < 4 ? Missing[which] : EveryEntry;
}

struct Files {
  std::string Directory = fixture::TempDirectory("search-bench");
  ~Files() { std::filesystem::remove_all(Directory); }
};

// The node directory with the generated ERRORS.LOG, written once per run.
const std::string& LogDirectory() {
  static Files files;
  static const std::string directory = [] {
    std::string text;
    text.reserve(static_cast<std::size_t>(Entries) * 140);
    // Digit by digit: g++ 12 at -O3 reports a false overlap for an insert of "0".
    auto twoDigits = [&text](int value) {
      text += static_cast<char>('0' + value / 10);
      text += static_cast<char>('0' + value % 10);
    };
    for (int entry = 0; entry < Entries; ++entry) {
      text += "Date    : ";
      twoDigits(entry % 12 + 1);
      text += '-';
      twoDigits(entry % 28 + 1);
      text += "-93 02:14:07\r\nVersion : Tarnwick 2.10, node 1\r\n";
      text += "Error   : Carrier lost during a Zmodem upload, entry ";
      text += std::to_string(entry);
      text += "\r\nModule  : TRANSFER\r\n\r\n";
    }
    fixture::WriteFile(files.Directory + "/ERRORS.LOG", text);
    return files.Directory + "/";
  }();
  return directory;
}

std::string LogFile() {
  return LogDirectory() + "ERRORS.LOG";
}

// One viewing of the error log, driven from the idle hook: `atWindow` is called
// each time the viewer waits in its window and gives the keys to send (none:
// leave the viewer); `atBox` each time a message box waits, which Esc closes.
void RunViewer(const std::function<std::string()>& atWindow, const std::function<void()>& atBox) {
  support::FreshConsole();
  bbs::NodeDirectory = LogDirectory();
  viewers::LastSearchText.clear();
  platform::test::OnIdle([&] {
    if (platform::test::KeysLeft() > 0) return;
    const std::vector<std::string> lines = platform::test::ScreenLines();
    if (std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
          return line.find("Not found: ") != std::string::npos;
        })) {
      atBox();
      platform::test::PushKey(screen::KeyEsc);
      return;
    }
    std::string keys = atWindow();
    if (keys.empty())
      platform::test::PushKey(screen::KeyEsc);
    else
      platform::test::PushChars(keys);
  });
  viewers::ViewErrorLog();
  platform::test::OnIdle(nullptr);
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best time of each search, tool and filter, for the ratios at the end.
std::map<std::string, double> Best;

void KeepBest(const std::string& what, double seconds) {
  auto [at, fresh] = Best.emplace(what, seconds);
  if (!fresh) at->second = std::min(at->second, seconds);
}

// `/`, the text and Enter, until the "Not found" box shows.
void BM_SearchMiss(benchmark::State& state) {
  const std::string text = Missing[state.range(0)];
  Clock::time_point start;
  bool searched = false, boxShown = false;
  RunViewer(
      [&]() -> std::string {
        if (searched && !boxShown) state.SkipWithError("the search found something");
        if (searched && state.error_occurred()) return {};
        if (!state.KeepRunning()) return {};
        searched = true;
        boxShown = false;
        start = Clock::now();
        return "/" + text + "\r";
      },
      [&] {
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        KeepBest("search " + text, seconds);
        boxShown = true;
      });
  state.counters["lines"] = 5.0 * Entries;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(LogFile())) / MiB;
  state.SetLabel("\"" + text + "\"");
}

// A tool started directly with its count into a file; exit 0 (lines matched) or
// 1 (none) is a count. The wall time in seconds, negative when it failed.
double RunCount(std::vector<std::string> arguments) {
  const auto run = program_runs::SpawnAndWait(std::move(arguments), LogDirectory() + "tool-count");
  if (!run.Ran || !WIFEXITED(run.Status) || WEXITSTATUS(run.Status) > 1) return -1;
  return run.Seconds;
}

// `grep -c -i -F TEXT FILE` (range 1: `rg -c -i -F`), for each text searched.
void BM_ToolIgnoreCase(benchmark::State& state) {
  const std::string text = Searched(state.range(0));
  const std::string tool = state.range(1) == 0 ? "grep" : "rg";
  for (auto _ : state) {
    const double seconds = RunCount({tool, "-c", "-i", "-F", text, LogFile()});
    if (seconds < 0) return state.SkipWithError((tool + " failed").c_str());
    state.SetIterationTime(seconds);
    KeepBest(tool + " " + text, seconds);
  }
  state.SetLabel(tool + " \"" + text + "\"");
}

// The filter's work: the lines that hold the text, over the log kept whole as
// the viewer keeps it (loaded once, here on the headless platform).
void BM_Filter(benchmark::State& state) {
  static viewers::LineList list;
  if (list.Count == 0 && viewers::LoadFileLines(list, LogFile(), [](std::string_view) {}))
    return state.SkipWithError("ERRORS.LOG could not be read");
  const std::string text = Searched(state.range(0));
  const viewers::SearchPattern pattern = viewers::MakePattern(text);
  std::size_t matched = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    matched = viewers::MatchingLines(list, list.Count, 0, pattern).size();
    const double seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    KeepBest("filter " + text, seconds);
  }
  state.counters["lines"] = static_cast<double>(list.Count);
  state.counters["matched"] = static_cast<double>(matched);
  state.SetLabel("\"" + text + "\"");
}

// n, from the window to the window again with the next match marked.
void BM_SearchNext(benchmark::State& state) {
  Clock::time_point start;
  bool first = true;
  RunViewer(
      [&]() -> std::string {
        if (first) {
          first = false;
          return std::string("/") + EveryEntry + "\r";
        }
        if (start != Clock::time_point()) state.SetIterationTime(SecondsSince(start));
        if (!state.KeepRunning()) return {};
        start = Clock::now();
        return "n";
      },
      [&] { state.SkipWithError("n found nothing"); });
}

BENCHMARK(BM_SearchMiss)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_ToolIgnoreCase)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_Filter)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_SearchNext)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(2000);

void Ratio(const std::string& what, const std::string& figure, const std::string& reference,
           const char* target) {
  const auto a = Best.find(figure), b = Best.find(reference);
  if (a == Best.end() || b == Best.end() || b->second <= 0) return;
  std::printf("  %-40s %8.1f ms / %8.1f ms = %5.2fx  (target %s)\n", what.c_str(),
              a->second * 1000.0, b->second * 1000.0, a->second / b->second, target);
}

void PrintRatios() {
  std::printf("\nBest runs, measured in this run:\n");
  for (int i = 0; i <= 4; ++i) {
    // Piece by piece: g++ 12 at -O3 reports a false overlap for a literal added
    // to a temporary string.
    const std::string text = Searched(i);
    std::string quoted = "\"";
    quoted += text.substr(0, 14);
    quoted += '"';
    if (i < 4) {
      Ratio("search " + quoted + " / grep -c -i -F", "search " + text, "grep " + text,
            "at most 1x");
      Ratio("search " + quoted + " / rg -c -i -F", "search " + text, "rg " + text, "within 2x");
    }
    if (i != 3)
      Ratio("filter " + quoted + " / grep -c -i -F", "filter " + text, "grep " + text, "within 2x");
  }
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
