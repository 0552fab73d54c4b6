// The activity reports of the real tov binary over 16 nodes of SYSTEM.LOG
// (4 MB each, and 64 MB each: 1 GB in all), each beside its reference measured
// in the same run on the same files:
//  - tov stats --all-nodes --format json against `cat` of the logs (target:
//    within 2 times) and `grep -c ' online'` (target: no slower), and its peak
//    memory at both sizes (target: the same);
//  - tov history NAME --all-nodes against `grep -c -F "NAME online"` (target:
//    within 1.5 times);
//  - tov nodes (target: under 20 ms, the logs read from their ends);
//  - tov events --format jsonl of one node into a file against `cat` of its log
//    (target: at least a tenth of cat's throughput).
// Each run is one process: its wall time, and its peak resident set from wait4.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture/callers.hpp"
#include "fixture/writer.hpp"

extern char** environ;

namespace {

struct Files {
  std::string Directory = fixture::TempDirectory("activity-bench");
  ~Files() { std::filesystem::remove_all(Directory); }
};

Files& Temp() {
  static Files files;
  return files;
}

struct ProcessRun {
  bool Ok = false;
  double Seconds = 0;
  double PeakMiB = 0;
};

// The programs are started by a small process forked before this one has grown:
// a child started by posix_spawn counts its parent's resident set at the spawn
// in its peak, so spawning from the benchmark itself would report this
// program's memory, not the report's.
struct Launcher {
  int Request = -1;
  int Reply = -1;
};

Launcher& TheLauncher() {
  static Launcher launcher;
  return launcher;
}

bool ReadAll(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// In the launcher: runs one program with its output into a file (GNU grep stops
// at the first match when its output is /dev/null).
ProcessRun Launch(std::vector<std::string> args, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ProcessRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (failed != 0 || wait4(pid, &status, 0, &usage) != pid) return run;
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The launcher's loop: a request is the arguments, each ended by a NUL, after
// their total length; the reply is the ProcessRun.
[[noreturn]] void ServeLaunches(int requests, int replies, const std::string& output) {
  for (std::size_t length = 0; ReadAll(requests, &length, sizeof length);) {
    std::string packed(length, '\0');
    if (!ReadAll(requests, packed.data(), length)) break;
    std::vector<std::string> args;
    for (std::size_t at = 0; at < packed.size();) {
      const std::size_t end = packed.find('\0', at);
      args.push_back(packed.substr(at, end - at));
      at = end + 1;
    }
    const ProcessRun run = Launch(args, output);
    if (!WriteAll(replies, &run, sizeof run)) break;
  }
  _exit(0);
}

void StartLauncher() {
  int requests[2], replies[2];
  if (pipe(requests) != 0 || pipe(replies) != 0) return;
  const std::string output = Temp().Directory + "/output";
  if (fork() == 0) {
    close(requests[1]);
    close(replies[0]);
    ServeLaunches(requests[0], replies[1], output);
  }
  close(requests[0]);
  close(replies[1]);
  TheLauncher() = {requests[1], replies[0]};
}

ProcessRun RunProgram(const std::vector<std::string>& args) {
  std::string packed;
  for (const std::string& arg : args) packed += arg + '\0';
  const std::size_t length = packed.size();
  ProcessRun run;
  const Launcher& launcher = TheLauncher();
  if (!WriteAll(launcher.Request, &length, sizeof length) ||
      !WriteAll(launcher.Request, packed.data(), length) ||
      !ReadAll(launcher.Reply, &run, sizeof run))
    return {};
  return run;
}

// Times the program over the benchmark's iterations and reports its peak memory.
void Measure(benchmark::State& state, const std::vector<std::string>& args) {
  double peak = 0;
  for (auto _ : state) {
    const ProcessRun run = RunProgram(args);
    if (!run.Ok) {
      state.SkipWithError((args[0] + " " + args[1] + " failed").c_str());
      break;
    }
    state.SetIterationTime(run.Seconds);
    peak = std::max(peak, run.PeakMiB);
  }
  state.counters["peak_RSS_MB"] = peak;
}

std::string TwoDigits(int value) {
  std::string text(value < 10 ? 1 : 0, '0');
  text += std::to_string(value);
  return text;
}

constexpr int Nodes = 16;

// A BBS of 16 nodes whose SYSTEM.LOGs hold about `megabytes` MB each: calls of
// many callers, "Wanted Caller" once in a hundred calls; each SLCALLER.BBS
// holds the log's last call.
std::string ActivityBbs(int megabytes) {
  const std::string system = Temp().Directory + "/bbs" + std::to_string(megabytes) + "/";
  if (std::filesystem::exists(system + "TOV.CFG")) return system;
  std::vector<std::string> lines;
  const std::size_t target = static_cast<std::size_t>(megabytes) * 1024 * 1024;
  for (int node = 1; node <= Nodes; ++node) {
    const std::string directory = system + "NODE" + std::to_string(node) + "/";
    std::filesystem::create_directories(directory);
    lines.push_back(directory);
    std::ofstream log(directory + "SYSTEM.LOG", std::ios::binary);
    std::string chunk;
    std::size_t written = 0;
    int call = 0;
    std::string name, stamp;
    for (; written + chunk.size() < target; ++call) {
      name = call % 100 == 7 ? "Wanted Caller" : "Caller " + std::to_string(call % 4000);
      const int day = call / 200 % 28 + 1;
      stamp = TwoDigits(day) + "-Mar-94 " + TwoDigits(call / 10 % 24) + ":" + TwoDigits(call % 60);
      chunk += "**************************************************\r\n";
      chunk += stamp + "  " + name + " online at 14400 baud, node " + std::to_string(node) + "\r\n";
      chunk += stamp + "  Read " + std::to_string(call % 90) + " messages in area 1\r\n";
      chunk += stamp + "  Message #" + std::to_string(call) + " entered in area 1\r\n";
      chunk += stamp + "  Download: FILE" + std::to_string(call % 977) + ".ZIP (112 KB)\r\n";
      chunk += stamp + "  " + name + " offline\r\n";
      if (chunk.size() > (1u << 22)) {
        log.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        written += chunk.size();
        chunk.clear();
      }
    }
    log.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const std::string time = stamp.substr(10, 5);
    fixture::WriteFile(
        directory + "SLCALLER.BBS",
        fixture::CallerFileBytes({{name, 14400, "03-" + stamp.substr(0, 2) + "-94", time, time}}));
  }
  fixture::WriteFile(system + "TOV.CFG", fixture::DosText(lines));
  return system;
}

std::vector<std::string> Logs(const std::string& system) {
  std::vector<std::string> logs;
  for (int node = 1; node <= Nodes; ++node)
    logs.push_back(system + "NODE" + std::to_string(node) + "/SYSTEM.LOG");
  return logs;
}

std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

void Sized(benchmark::State& state, double megabytes) {
  state.counters["files_MB"] = megabytes;
}

void BM_StatsAllNodesJson(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  Measure(state, {TOV_BINARY, "stats", "--all-nodes", "--format", "json", ActivityBbs(mb)});
  Sized(state, mb * Nodes);
}

void BM_CatLogs(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  Measure(state, With({"cat"}, Logs(ActivityBbs(mb))));
  Sized(state, mb * Nodes);
}

void BM_GrepCountOnline(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  Measure(state, With({"grep", "-c", " online"}, Logs(ActivityBbs(mb))));
  Sized(state, mb * Nodes);
}

void BM_HistoryAllNodes(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  Measure(state, {TOV_BINARY, "history", "Wanted Caller", "--all-nodes", ActivityBbs(mb)});
  Sized(state, mb * Nodes);
}

void BM_GrepNameOnline(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  Measure(state, With({"grep", "-c", "-F", "Wanted Caller online"}, Logs(ActivityBbs(mb))));
  Sized(state, mb * Nodes);
}

void BM_NodesReport(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  Measure(state, {TOV_BINARY, "nodes", ActivityBbs(mb)});
  Sized(state, mb * Nodes);
}

void BM_EventsJsonLinesOneNode(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  Measure(state, {TOV_BINARY, "events", "--format", "jsonl", ActivityBbs(mb)});
  Sized(state, mb);
}

void BM_CatOneLog(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  Measure(state, {"cat", Logs(ActivityBbs(mb))[0]});
  Sized(state, mb);
}

}  // namespace

#define TOV_ACTIVITY_BENCH(name, iterations) \
  BENCHMARK(name)                            \
      ->Arg(4)                               \
      ->Arg(64)                              \
      ->UseManualTime()                      \
      ->Unit(benchmark::kMillisecond)        \
      ->Iterations(iterations)

TOV_ACTIVITY_BENCH(BM_StatsAllNodesJson, 3);
TOV_ACTIVITY_BENCH(BM_CatLogs, 3);
TOV_ACTIVITY_BENCH(BM_GrepCountOnline, 3);
TOV_ACTIVITY_BENCH(BM_HistoryAllNodes, 3);
TOV_ACTIVITY_BENCH(BM_GrepNameOnline, 3);
TOV_ACTIVITY_BENCH(BM_NodesReport, 20);
TOV_ACTIVITY_BENCH(BM_EventsJsonLinesOneNode, 3);
TOV_ACTIVITY_BENCH(BM_CatOneLog, 3);

int main(int argc, char** argv) {
  StartLauncher();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
