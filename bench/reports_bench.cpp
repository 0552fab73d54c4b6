// The command-line reports of the real tov binary on large files, each beside
// its reference measured in the same run:
//  - tov visit over a SYSTEM.LOG of 16 and 256 MB, the visit near its end,
//    against `grep -c -F " online"` on the same file (target: within 1.5 times),
//    with the report's peak memory (target: the same for both sizes);
//  - tov errors --format json over an ERRORS.LOG of a million lines (target:
//    under a second, memory independent of the file: against a 10,000-line log);
//  - tov errors as text and as JSON over an ERRORS.LOG of 10,000,000 lines,
//    against `cat` and `wc -l` of the same file (targets: text within 3 times
//    cat, JSON within 10 times wc -l);
//  - tov update-list --format json over a MOX.SEC of a million names (target:
//    memory independent of the file: against 10,000 names);
//  - tov callers --all-nodes --format json over 16 nodes (target: under 10 ms),
//    against starting `true`.
// Each run is one process: its wall time, and its peak resident set from wait4
// (starting `true` gives the floor of that figure).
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

constexpr double MiB = 1024.0 * 1024.0;

struct Files {
  std::string Directory = fixture::TempDirectory("reports-bench");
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

// A node of about `megabytes` MB of SYSTEM.LOG: calls of many callers, the
// newest caller's call ten calls before the end; SLCALLER.BBS holds that call.
std::string VisitNode(int megabytes) {
  const std::string node = Temp().Directory + "/visit" + std::to_string(megabytes) + "/";
  if (std::filesystem::exists(node + "SYSTEM.LOG")) return node;
  std::filesystem::create_directories(node);
  const std::size_t target = static_cast<std::size_t>(megabytes) * 1024 * 1024;
  std::ofstream log(node + "SYSTEM.LOG", std::ios::binary);
  std::string chunk;
  std::size_t written = 0;
  for (int call = 0, left = -1; left != 0; ++call) {
    const bool wanted = left < 0 && written + chunk.size() + 20000 >= target;
    if (wanted) left = 10;
    if (left > 0 && !wanted) --left;
    const std::string name = wanted ? "Wanted Caller" : "Caller " + std::to_string(call % 4000);
    const std::string stamp = "14-Mar-94 " + TwoDigits(call % 20) + ":" + TwoDigits(call % 60);
    chunk += "**************************************************\r\n";
    chunk += stamp + "  " + name + " online at 14400 baud, node 1\r\n";
    chunk += stamp + "  Read " + std::to_string(call % 90) + " messages in area 1\r\n";
    chunk += stamp + "  Message #" + std::to_string(call) + " entered in area 1\r\n";
    chunk += stamp + "  Download: FILE" + std::to_string(call % 977) + ".ZIP (112 KB)\r\n";
    chunk += stamp + "  " + name + " offline\r\n";
    if (wanted)
      fixture::WriteFile(
          node + "SLCALLER.BBS",
          fixture::CallerFileBytes({{name, 14400, "03-14-94",
                                     TwoDigits(call % 20) + ":" + TwoDigits(call % 60), "23:00"}}));
    if (chunk.size() > (1u << 22)) {
      log.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      written += chunk.size();
      chunk.clear();
    }
  }
  log.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  return node;
}

// A node whose ERRORS.LOG has `lines` lines of the BBS's entries (five lines each).
std::string ErrorsNode(int lines) {
  const std::string node = Temp().Directory + "/errors" + std::to_string(lines) + "/";
  if (std::filesystem::exists(node + "ERRORS.LOG")) return node;
  std::filesystem::create_directories(node);
  std::string text;
  for (int entry = 0; entry < lines / 5; ++entry) {
    text += "Date    : " + TwoDigits(entry % 12 + 1) + "-" + TwoDigits(entry % 28 + 1) +
            "-93 02:14:07\r\n";
    text += "Version : Tarnwick 2.10, node 1\r\n";
    text +=
        "Error   : Carrier lost during a Zmodem upload, entry " + std::to_string(entry) + "\r\n";
    text += "Module  : TRANSFER\r\n\r\n";
  }
  fixture::WriteFile(node + "ERRORS.LOG", text);
  return node;
}

// A system directory whose MOX.SEC has `names` names.
std::string UpdateListSystem(int names) {
  const std::string system = Temp().Directory + "/list" + std::to_string(names) + "/";
  if (std::filesystem::exists(system + "MOX.SEC")) return system;
  std::filesystem::create_directories(system);
  std::string text;
  for (int name = 0; name < names; ++name)
    text += "CALLER NUMBER " + std::to_string(name) + " OF THE HARBOUR\r\n";
  fixture::WriteFile(system + "MOX.SEC", text);
  return system;
}

// A BBS of 16 nodes with 15 callers each.
std::string SixteenNodes() {
  const std::string system = Temp().Directory + "/nodes/";
  if (std::filesystem::exists(system + "TOV.CFG")) return system;
  std::vector<std::string> lines;
  for (int node = 1; node <= 16; ++node) {
    const std::string directory = system + "NODE" + std::to_string(node) + "/";
    std::vector<fixture::CallerSpec> callers;
    for (int i = 0; i < 15; ++i)
      callers.push_back({"Caller " + std::to_string(node * 100 + i), 14400,
                         "03-" + TwoDigits(i + 1) + "-94", TwoDigits(node) + ":00", "23:59"});
    fixture::WriteFile(directory + "SLCALLER.BBS", fixture::CallerFileBytes(callers));
    lines.push_back(directory);
  }
  fixture::WriteFile(system + "TOV.CFG", fixture::DosText(lines));
  return system;
}

void BM_VisitReport(benchmark::State& state) {
  const std::string node = VisitNode(static_cast<int>(state.range(0)));
  Measure(state, {TOV_BINARY, "visit", "--row", "1", node});
  state.counters["file_MB"] =
      static_cast<double>(std::filesystem::file_size(node + "SYSTEM.LOG")) / MiB;
}

void BM_GrepOnline(benchmark::State& state) {
  const std::string node = VisitNode(static_cast<int>(state.range(0)));
  Measure(state, {"grep", "-c", "-F", " online", node + "SYSTEM.LOG"});
}

void BM_ErrorsJson(benchmark::State& state) {
  const std::string node = ErrorsNode(static_cast<int>(state.range(0)));
  Measure(state, {TOV_BINARY, "errors", "--format", "json", node});
  state.counters["file_MB"] =
      static_cast<double>(std::filesystem::file_size(node + "ERRORS.LOG")) / MiB;
}

void BM_ErrorsText(benchmark::State& state) {
  const std::string node = ErrorsNode(static_cast<int>(state.range(0)));
  Measure(state, {TOV_BINARY, "errors", node});
}

// The references for the 10,000,000-line log: a copy of its bytes, and a count
// of its lines.
void BM_CatErrorLog(benchmark::State& state) {
  const std::string node = ErrorsNode(static_cast<int>(state.range(0)));
  Measure(state, {"cat", node + "ERRORS.LOG"});
}

void BM_WcErrorLog(benchmark::State& state) {
  const std::string node = ErrorsNode(static_cast<int>(state.range(0)));
  Measure(state, {"wc", "-l", node + "ERRORS.LOG"});
}

void BM_UpdateListJson(benchmark::State& state) {
  const std::string system = UpdateListSystem(static_cast<int>(state.range(0)));
  Measure(state, {TOV_BINARY, "update-list", "--format", "json", system});
  state.counters["file_MB"] =
      static_cast<double>(std::filesystem::file_size(system + "MOX.SEC")) / MiB;
}

void BM_CallersAllNodesJson(benchmark::State& state) {
  Measure(state, {TOV_BINARY, "callers", "--all-nodes", "--format", "json", SixteenNodes()});
}

void BM_StartTrue(benchmark::State& state) {
  Measure(state, {"true"});
}

}  // namespace

BENCHMARK(BM_VisitReport)
    ->Arg(16)
    ->Arg(256)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_GrepOnline)
    ->Arg(16)
    ->Arg(256)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_ErrorsJson)
    ->Arg(10000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_ErrorsText)
    ->Arg(10000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_CatErrorLog)
    ->Arg(10000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_WcErrorLog)
    ->Arg(10000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_UpdateListJson)
    ->Arg(10000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_CallersAllNodesJson)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartTrue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
  program_runs::StartLauncher(Temp().Directory + "/output");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
