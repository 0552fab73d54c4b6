// The viewers on large files:
//  - the system log search over a generated SYSTEM.LOG of 16 and 256 MB with the
//    wanted visit near its end, beside `grep -c -F " online"` over the same file
//    in the same run (target: within 1.5 times grep), with the viewer's peak heap
//    (target: the same for both sizes);
//  - the error log viewer over an ERRORS.LOG of one million lines, of the
//    BBS's entries and of empty lines: the time from the call to the drawn
//    window (target: under a second) and the peak heap against the file's size
//    (target: within 1.25 times, whatever the lines' length);
//  - a line list of a million lines: loading it, the heap per line, and Home,
//    End, PgDn and PgUp with the window drawn (each should take microseconds).
// Heap figures come from counting operator new in this program.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "bbs/state.hpp"
#include "fixture/writer.hpp"
#include "platform/headless.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "support/fresh_console.hpp"
#include "viewers/line_list.hpp"
#include "viewers/viewers.hpp"

extern char** environ;

// ---- heap accounting ----

namespace {
std::atomic<std::size_t> LiveBytes{0};
std::atomic<std::size_t> PeakBytes{0};

void* Allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block) throw std::bad_alloc();
  std::size_t live = LiveBytes += malloc_usable_size(block);
  std::size_t peak = PeakBytes.load();
  while (live > peak && !PeakBytes.compare_exchange_weak(peak, live)) {
  }
  return block;
}

void Release(void* block) noexcept {
  if (!block) return;
  LiveBytes -= malloc_usable_size(block);
  std::free(block);
}

// The heap's peak above what was live when the measured step began.
struct PeakMeter {
  std::size_t Start = LiveBytes.load();
  PeakMeter() { PeakBytes = Start; }
  std::size_t Peak() const { return PeakBytes.load() - Start; }
};
}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* block) noexcept {
  Release(block);
}
void operator delete[](void* block) noexcept {
  Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  Release(block);
}

namespace {

constexpr double MiB = 1024.0 * 1024.0;
const std::string WantedName = "Wanted Caller";

// Appended to a string of its own: g++ 12 at -O3 reports a false overlap for
// the char pointer + temporary string form.
std::string TwoDigits(int value) {
  std::string text(value < 10 ? 1 : 0, '0');
  text += std::to_string(value);
  return text;
}

// The directory of the generated files, removed at exit.
struct Files {
  std::string Directory = fixture::TempDirectory("viewers-bench");
  ~Files() { std::filesystem::remove_all(Directory); }
};

Files& Temp() {
  static Files files;
  return files;
}

// SYSTEM.LOG of about `megabytes` MB: visits of many callers over the days of
// 1993, each an opening line, the visit line, events and the log-off line; the
// wanted caller's visit is the one before the last ten.
std::string SystemLog(int megabytes) {
  std::string name = Temp().Directory + "/node" + std::to_string(megabytes) + "/";
  std::filesystem::create_directories(name);
  if (std::filesystem::exists(name + "SYSTEM.LOG")) return name;
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::size_t target = static_cast<std::size_t>(megabytes) * 1024 * 1024;
  std::ofstream out(name + "SYSTEM.LOG", std::ios::binary);
  std::string chunk;
  std::size_t written = 0;
  int visit = 0;
  bool wantedWritten = false;
  int after = -1;
  while (after != 0) {
    ++visit;
    const int day = visit / 40 % 28 + 1, month = visit / 1120 % 12;
    const int minute = visit * 7 % 1380;
    const std::string date = TwoDigits(day) + "-" + months[month] + "-93";
    auto stamp = [&](int offset) {
      int at = minute + offset;
      return date + " " + TwoDigits(at / 60) + ":" + TwoDigits(at % 60) + "  ";
    };
    bool wanted = !wantedWritten && written + 20000 >= target;
    std::string caller = wanted ? WantedName : "Caller " + std::to_string(visit % 5000);
    if (wanted) {
      wantedWritten = true;
      after = 10;
    } else if (after > 0) {
      --after;
    }
    chunk += "**************************************************\r\n";
    chunk += stamp(0) + caller + " online at 14400 baud, node 1\r\n";
    chunk += stamp(2) + "Read " + std::to_string(visit % 90) + " messages in area 1 (General)\r\n";
    chunk += stamp(9) + "Message #" + std::to_string(visit) + " entered in area 1 (General)\r\n";
    chunk += stamp(15) + "Download: FILE" + std::to_string(visit % 977) + ".ZIP (112 KB)\r\n";
    chunk += stamp(21) + "Upload: NEWS" + std::to_string(visit % 313) + ".TXT (6 KB)\r\n";
    chunk += stamp(30) + caller + " offline\r\n";
    if (wanted) {
      std::FILE* note = std::fopen((name + "WANTED").c_str(), "w");
      std::fprintf(note, "%s %s", date.c_str(), stamp(0).substr(10, 5).c_str());
      std::fclose(note);
    }
    if (chunk.size() > (1 << 22)) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      written += chunk.size();
      chunk.clear();
    }
  }
  out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  return name;
}

// The wanted visit's record fields: date MM-DD-YY and log-on time.
void WantedCall(const std::string& directory, std::string& date, std::string& logOn) {
  std::ifstream note(directory + "WANTED");
  std::string logDate;
  note >> logDate >> logOn;
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int month = 1;
  for (int m = 0; m < 12; ++m)
    if (logDate.substr(3, 3) == months[m]) month = m + 1;
  date = TwoDigits(month) + "-" + logDate.substr(0, 2) + "-" + logDate.substr(7, 2);
}

// The viewer from its call until it waits for the first key (the window drawn),
// and the text it shows then in row 5 from column 5; Esc then closes it.
struct FirstDraw {
  double Seconds = 0;
  std::string Shown;
};

FirstDraw UntilFirstKey(const std::function<void()>& viewer) {
  FirstDraw draw;
  std::chrono::steady_clock::time_point start, drawn;
  platform::test::OnIdle([&] {
    if (platform::test::KeysLeft() > 0) return;
    drawn = std::chrono::steady_clock::now();
    for (int column = 5; column <= 40; ++column)
      draw.Shown += static_cast<char>(platform::test::CharAt(column, 5));
    platform::test::PushKey(screen::KeyEsc);
  });
  start = std::chrono::steady_clock::now();
  viewer();
  platform::test::OnIdle(nullptr);
  draw.Seconds = std::chrono::duration<double>(drawn - start).count();
  return draw;
}

void BM_SystemLogSearch(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  const std::string directory = SystemLog(megabytes);
  std::string date, logOn;
  WantedCall(directory, date, logOn);
  support::FreshConsole();
  bbs::NodeDirectory = directory;
  std::size_t peak = 0;
  for (auto _ : state) {
    PeakMeter meter;
    FirstDraw draw =
        UntilFirstKey([&] { viewers::ViewSystemLog(date, logOn, "23:59", WantedName); });
    peak = std::max(peak, meter.Peak());
    state.SetIterationTime(draw.Seconds);
    // The window must show the wanted visit, not the message of a failed search.
    if (draw.Shown.find(date.substr(3, 2) + "-") != 0) {
      state.SkipWithError(("the wanted visit was not found: " + draw.Shown).c_str());
      break;
    }
  }
  const auto bytes = std::filesystem::file_size(directory + "SYSTEM.LOG");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.counters["file_MB"] = static_cast<double>(bytes) / MiB;
  state.counters["peak_heap_KB"] = static_cast<double>(peak) / 1024.0;
}

// `grep -c -F " online" FILE`, started directly. Its count goes to a file: with
// its output on /dev/null, GNU grep stops at the first match.
void BM_GrepOnline(benchmark::State& state) {
  const std::string file = SystemLog(static_cast<int>(state.range(0))) + "SYSTEM.LOG";
  const std::string count = Temp().Directory + "/grep-count";
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, count.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>("grep"),       const_cast<char*>("-c"),
                    const_cast<char*>("-F"),         const_cast<char*>(" online"),
                    const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, "grep", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      state.SkipWithError("grep failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

// ERRORS.LOG of a million lines: entries of five lines, as the BBS writes them,
// or (emptyLines) a million empty lines.
std::string ErrorLog(bool emptyLines) {
  std::string directory = Temp().Directory + (emptyLines ? "/empty-errors/" : "/errors/");
  std::filesystem::create_directories(directory);
  if (std::filesystem::exists(directory + "ERRORS.LOG")) return directory;
  std::string text;
  if (emptyLines) text.assign(1'000'000 * 2, '\n');
  for (int i = 0; emptyLines && i < 1'000'000; ++i) text[static_cast<std::size_t>(2 * i)] = '\r';
  for (int entry = 0; !emptyLines && entry < 200000; ++entry) {
    text += "Date    : " + TwoDigits(entry % 12 + 1) + "-" + TwoDigits(entry % 28 + 1) +
            "-93 02:14:07\r\n";
    text += "Version : Tarnwick 2.10, node 1\r\n";
    text +=
        "Error   : Carrier lost during a Zmodem upload, entry " + std::to_string(entry) + "\r\n";
    text += "Module  : TRANSFER\r\n";
    text += "\r\n";
  }
  fixture::WriteFile(directory + "ERRORS.LOG", text);
  return directory;
}

void BM_ErrorLogOpen(benchmark::State& state) {
  const bool emptyLines = state.range(0) != 0;
  const std::string directory = ErrorLog(emptyLines);
  support::FreshConsole();
  bbs::NodeDirectory = directory;
  std::size_t peak = 0;
  for (auto _ : state) {
    PeakMeter meter;
    state.SetIterationTime(UntilFirstKey([] { viewers::ViewErrorLog(); }).Seconds);
    peak = std::max(peak, meter.Peak());
  }
  const auto bytes = std::filesystem::file_size(directory + "ERRORS.LOG");
  state.counters["file_MB"] = static_cast<double>(bytes) / MiB;
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / MiB;
  state.counters["heap_per_file_byte"] = static_cast<double>(peak) / static_cast<double>(bytes);
  state.SetLabel(emptyLines ? "empty lines" : "entries");
}

constexpr viewers::LinePosition MillionLines = 1'000'000;

std::string ListLine(viewers::LinePosition i) {
  return "19-Mar-94 11:45  line " + std::to_string(i) + " of a long list, with some words";
}

// Lines of the log's usual length, or (length 0) empty ones.
void BM_LineListLoad(benchmark::State& state) {
  const bool empty = state.range(0) == 0;
  std::size_t growth = 0, textBytes = 0;
  for (auto _ : state) {
    viewers::LineList list;
    PeakMeter meter;
    textBytes = 0;
    for (viewers::LinePosition i = 1; i <= MillionLines; ++i) {
      std::string line = empty ? std::string() : ListLine(i);
      textBytes += line.size();
      viewers::AppendLine(list, line);
    }
    growth = LiveBytes.load() - meter.Start;
    viewers::FreeLineList(list);
  }
  state.counters["heap_bytes_per_line"] = static_cast<double>(growth) / MillionLines;
  state.counters["text_bytes_per_line"] = static_cast<double>(textBytes) / MillionLines;
  state.SetLabel(empty ? "empty lines" : "log lines");
}

// One key on a window over a million lines, the window drawn after it as the
// viewers do; the key alternates with its opposite so every one moves.
void BM_LineListKey(benchmark::State& state) {
  static viewers::LineList list = [] {
    viewers::LineList l;
    for (viewers::LinePosition i = 1; i <= MillionLines; ++i) viewers::AppendLine(l, ListLine(i));
    return l;
  }();
  support::FreshConsole();
  viewers::LineWindow window;
  window.TopLine = 1;
  window.LineLimit = list.Count + 1;
  window.NodeCount = list.Count;
  window.RightBound = 1;
  window.Page = 7;
  const int key = static_cast<int>(state.range(0));
  const int back = key == screen::KeyHome   ? screen::KeyEnd
                   : key == screen::KeyEnd  ? screen::KeyHome
                   : key == screen::KeyPgDn ? screen::KeyPgUp
                                            : screen::KeyPgDn;
  // Start in the middle, so PgUp and PgDn have room both ways.
  viewers::LineDown(MillionLines / 2, window.TopLine, list);
  for (auto _ : state) {
    viewers::ScrollKey(window, list, key);
    viewers::DrawLineWindow(3, 3, 15, 1, window.LineLimit, window.ColumnOffset, window.TopLine, 70,
                            list);
    state.PauseTiming();
    viewers::ScrollKey(window, list, back);
    state.ResumeTiming();
  }
  state.SetLabel(key == screen::KeyHome   ? "Home"
                 : key == screen::KeyEnd  ? "End"
                 : key == screen::KeyPgDn ? "PgDn"
                                          : "PgUp");
}

BENCHMARK(BM_SystemLogSearch)
    ->Arg(16)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_GrepOnline)
    ->Arg(16)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_ErrorLogOpen)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_LineListLoad)->Arg(60)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LineListKey)
    ->Arg(screen::KeyHome)
    ->Arg(screen::KeyEnd)
    ->Arg(screen::KeyPgDn)
    ->Arg(screen::KeyPgUp)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
