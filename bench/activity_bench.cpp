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
//    (target: at least a tenth of cat's throughput), and of all 16 nodes
//    (--all-nodes, the 1 GB) against `cat` of the 16 logs (BM_CatLogs).
// Every program's standard output goes to the same file in the same directory,
// cat's too: the references pay for writing their bytes as tov does.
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
#include "program_runs.hpp"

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

using program_runs::Measure;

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

void BM_EventsJsonLinesAllNodes(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  Measure(state, {TOV_BINARY, "events", "--all-nodes", "--format", "jsonl", ActivityBbs(mb)});
  Sized(state, mb * Nodes);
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
// Last: its 4 GB of output at 1 GB of logs leave the most to write back.
TOV_ACTIVITY_BENCH(BM_EventsJsonLinesAllNodes, 2);

int main(int argc, char** argv) {
  program_runs::StartLauncher(Temp().Directory + "/output");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
