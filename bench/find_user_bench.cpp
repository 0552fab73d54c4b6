// FindUser over a USERS.BBS of 100,000 records with the wanted name in the last
// record, beside `cat FILE > /dev/null` (and a plain block read in this process)
// on the same file in the same run. The lookup should stay within twice the
// time cat takes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs/state.hpp"
#include "fixture/users.hpp"
#include "fixture/writer.hpp"
#include "users/user_file.hpp"

extern char** environ;

namespace {

constexpr int RecordCount = 100000;
const std::string WantedName = "Wanted Caller";

// The user base, written once for all benchmarks and removed at exit.
struct UserBase {
  std::string Directory;
  std::string File;

  UserBase() {
    Directory = fixture::TempDirectory("find-user-bench");
    File = Directory + "/USERS.BBS";
    fixture::Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(RecordCount) * fixture::UserRecordSize);
    fixture::UserSpec user;
    user.Domicile = "Harbour Town";
    user.Password = "secret";
    for (int i = 1; i <= RecordCount; ++i) {
      // Names of the same length as the wanted one, so the comparison cannot
      // stop at the length byte alone.
      char name[32];
      std::snprintf(name, sizeof name, "Caller %06d", i);
      user.UserName = i == RecordCount ? WantedName : name;
      fixture::Bytes record = fixture::UserRecordBytes(user);
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    fixture::WriteFile(File, bytes);
    bbs::SystemDirectory = Directory + "/";
    bbs::ExtUserBasePresent = false;
  }
  ~UserBase() { std::filesystem::remove_all(Directory); }
};

UserBase& Base() {
  static UserBase base;
  return base;
}

void BM_FindUserInLastRecord(benchmark::State& state) {
  Base();
  for (auto _ : state) {
    bool found = users::FindUser(WantedName);
    if (!found || users::UserRecordNumber != RecordCount) {
      state.SkipWithError("the wanted user was not found in the last record");
      break;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * RecordCount *
                          static_cast<std::int64_t>(fixture::UserRecordSize));
}

// `cat FILE > /dev/null`, started directly rather than through a shell.
void BM_CatToDevNull(benchmark::State& state) {
  const std::string& file = Base().File;
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("cat"), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      state.SkipWithError("cat failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * RecordCount *
                          static_cast<std::int64_t>(fixture::UserRecordSize));
}

// The floor: the same file read in 64 KiB blocks, nothing else done.
void BM_ReadFileInBlocks(benchmark::State& state) {
  const std::string& file = Base().File;
  std::vector<char> block(65536);
  for (auto _ : state) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("cannot open the file");
      break;
    }
    ssize_t n = 0;
    while ((n = read(fd, block.data(), block.size())) > 0) benchmark::DoNotOptimize(block.data());
    close(fd);
  }
  state.SetBytesProcessed(state.iterations() * RecordCount *
                          static_cast<std::int64_t>(fixture::UserRecordSize));
}

BENCHMARK(BM_FindUserInLastRecord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFileInBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
