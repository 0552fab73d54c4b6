// The real programs a report benchmark times (tov and its references, cat, grep,
// wc), started from a launcher forked early, with their time and peak memory.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace program_runs {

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

inline Launcher& TheLauncher() {
  static Launcher launcher;
  return launcher;
}

inline bool ReadAll(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

inline bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// One program started directly (no shell), its standard output into a file
// (and its errors to /dev/null when asked), waited for: whether it ran, its wait
// status, its wall time and its resource use.
struct Spawned {
  bool Ran = false;
  int Status = 0;
  double Seconds = 0;
  rusage Usage{};
};

inline Spawned SpawnAndWait(std::vector<std::string> args, const std::string& output,
                            bool quietErrors = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (quietErrors)
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Spawned run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0 || wait4(pid, &run.Status, 0, &run.Usage) != pid) return run;
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.Ran = true;
  return run;
}

// In the launcher: runs one program with its output into a file (GNU grep stops
// at the first match when its output is /dev/null).
inline ProcessRun Launch(std::vector<std::string> args, const std::string& output) {
  // The last run's output goes before the clock starts: truncating a file of
  // hundreds of megabytes in the next program's open would count against it.
  unlink(output.c_str());
  const Spawned spawned = SpawnAndWait(std::move(args), output);
  ProcessRun run;
  if (!spawned.Ran) return run;
  run.Seconds = spawned.Seconds;
  run.PeakMiB = static_cast<double>(spawned.Usage.ru_maxrss) / 1024.0;
  run.Ok = WIFEXITED(spawned.Status) && WEXITSTATUS(spawned.Status) == 0;
  return run;
}

// The launcher's loop: a request is the arguments, each ended by a NUL, after
// their total length; the reply is the ProcessRun.
[[noreturn]] inline void ServeLaunches(int requests, int replies, const std::string& output) {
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

// Forks the launcher; each program's standard output goes to the file `output`.
inline void StartLauncher(const std::string& output) {
  int requests[2], replies[2];
  if (pipe(requests) != 0 || pipe(replies) != 0) return;
  if (fork() == 0) {
    close(requests[1]);
    close(replies[0]);
    ServeLaunches(requests[0], replies[1], output);
  }
  close(requests[0]);
  close(replies[1]);
  TheLauncher() = {requests[1], replies[0]};
}

inline ProcessRun RunProgram(const std::vector<std::string>& args) {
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
inline void Measure(benchmark::State& state, const std::vector<std::string>& args) {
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

}  // namespace program_runs
