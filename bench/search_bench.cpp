// Search in the error log viewer over an ERRORS.LOG of ten million lines (two
// million entries as the BBS writes them, 276 MB):
//  - a text that is nowhere in the log: the time from Enter on the question to
//    the "Not found" box, beside `grep -c -i` of the same text over the same
//    file in the same run (target: under 0.5 s), for a text of 14 characters
//    for short ones (every byte is looked at then) and for one longer than every
//    line (the cost of going through the list);
//  - n on a text found every five lines: the key to the redrawn window with the
//    match marked (should take microseconds).
// The viewer is the real one on the headless console; it loads the file once
// and every search is one key of the same viewing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "bbs/state.hpp"
#include "fixture/writer.hpp"
#include "platform/headless.hpp"
#include "screen/toolkit.hpp"
#include "support/fresh_console.hpp"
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
    if (platform::test::ScreenLines()[11].find("Not found: ") != std::string::npos) {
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
        state.SetIterationTime(SecondsSince(start));
        boxShown = true;
      });
  state.counters["lines"] = 5.0 * Entries;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(LogFile())) / MiB;
  state.SetLabel("\"" + text + "\"");
}

// `grep -c -i TEXT FILE`, started directly, its count into a file (exit 1: no
// line matched, which is what is wanted here).
void BM_GrepIgnoreCase(benchmark::State& state) {
  const std::string text = Missing[state.range(0)];
  const std::string file = LogFile();
  const std::string count = LogDirectory() + "grep-count";
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, count.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>("grep"),       const_cast<char*>("-c"),
                    const_cast<char*>("-i"),         const_cast<char*>(text.c_str()),
                    const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, "grep", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 1) {
      state.SkipWithError("grep failed or found the text");
      break;
    }
  }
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
BENCHMARK(BM_GrepIgnoreCase)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_SearchNext)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
