// The real platform's reading of the memory limits: /proc and control groups of
// both versions on trees written by the test, and a real address-space limit.
#include "platform/terminal/memory_limits.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture/writer.hpp"
#include "platform/files.hpp"
#include "platform/memory.hpp"

namespace {

namespace fs = std::filesystem;
using platform::NoMemoryLimit;
using platform::memory::AvailableUnder;

constexpr std::uint64_t MiB = 1024 * 1024;

// One file of a fake tree under the test's root: a path and its text.
struct FakeFile {
  std::string Path;
  std::string Text;
};

// A version 2 group: its limits, usage and memory.stat, with the file cache
// split into inactive and dirty and being written.
std::vector<FakeFile> Group2(const std::string& path, const std::string& max, std::uint64_t current,
                             std::uint64_t inactive, std::uint64_t dirty = 0,
                             std::uint64_t writeback = 0, const std::string& high = "max") {
  const std::string directory = "/cgroup" + path + "/";
  return {{directory + "memory.max", max + "\n"},
          {directory + "memory.high", high + "\n"},
          {directory + "memory.current", std::to_string(current) + "\n"},
          {directory + "memory.stat", "anon 1000\nfile 9\ninactive_anon 10\ninactive_file " +
                                          std::to_string(inactive) +
                                          "\nactive_file 5\nfile_dirty " + std::to_string(dirty) +
                                          "\nfile_writeback " + std::to_string(writeback) + "\n"}};
}

// A version 1 group of the memory controller, with its hierarchical limit.
std::vector<FakeFile> Group1(const std::string& path, std::uint64_t limit, std::uint64_t usage,
                             std::uint64_t inactive, std::uint64_t hierarchical,
                             std::uint64_t dirty = 0) {
  const std::string directory = "/cgroup/memory" + path + "/";
  return {{directory + "memory.limit_in_bytes", std::to_string(limit) + "\n"},
          {directory + "memory.usage_in_bytes", std::to_string(usage) + "\n"},
          {directory + "memory.stat",
           "cache 5\nrss 7\ninactive_file 1\ndirty 3\nhierarchical_memory_limit " +
               std::to_string(hierarchical) + "\ntotal_inactive_file " + std::to_string(inactive) +
               "\ntotal_dirty " + std::to_string(dirty) + "\ntotal_writeback 0\n"}};
}

std::vector<FakeFile> Cgroup(const std::string& lines) {
  return {{"/proc/self/cgroup", lines}};
}

std::vector<FakeFile> Meminfo(std::uint64_t availableKb) {
  return {{"/proc/meminfo",
           "MemTotal:       24680644 kB\nMemFree:          100 kB\n"
           "MemAvailable:   " +
               std::to_string(availableKb) + " kB\nBuffers: 1 kB\n"}};
}

// "No limit" in version 1 is a page-rounded 2^63.
constexpr std::uint64_t V1NoLimit = 9223372036854771712u;
constexpr std::uint64_t Lots = 64 * 1024 * 1024;  // kB of MemAvailable: not the limit

struct TreeCase {
  const char* Name;
  std::vector<std::vector<FakeFile>> Files;
  std::uint64_t Available;
};

class MemoryLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fixture::TempDirectory("memory-limits");
    fs::create_directories(Root + "/proc/self");
    fs::create_directories(Root + "/cgroup");
  }
  void TearDown() override { fs::remove_all(Root); }

  void Write(const std::vector<std::vector<FakeFile>>& files) const {
    for (const auto& group : files)
      for (const FakeFile& file : group) {
        const std::string path = Root + file.Path;
        fs::create_directories(fs::path(path).parent_path());
        fixture::WriteFile(path, file.Text);
      }
  }
  std::uint64_t Available() const { return AvailableUnder(Root + "/proc", Root + "/cgroup"); }

  std::string Root;
};

// The least room of the machine, the process's group and every group above it,
// each group's limit less what it uses beyond its clean inactive file cache.
TEST_F(MemoryLimits, TheLeastRoomOfTheMachineAndEveryGroupUpToTheRoot) {
  const std::string session = "/user.slice/session.scope";
  const std::vector<TreeCase> cases = {
      {"nothing readable", {}, NoMemoryLimit},
      {"the machine alone", {Meminfo(2048)}, 2048 * 1024},
      {"v2: the session has no limit, the slice above it 1 GiB of which 700 MiB used, 200 of "
       "them inactive file cache",
       {Meminfo(Lots), Cgroup("0::" + session + "\n"), Group2(session, "max", 600 * MiB, 0),
        Group2("/user.slice", std::to_string(1024 * MiB), 700 * MiB, 200 * MiB)},
       524 * MiB},
      {"v2: a tighter limit on the session itself wins",
       {Meminfo(Lots), Cgroup("0::" + session + "\n"),
        Group2(session, std::to_string(256 * MiB), 100 * MiB, 0),
        Group2("/user.slice", std::to_string(1024 * MiB), 700 * MiB, 200 * MiB)},
       156 * MiB},
      {"v2: usage beyond the limit leaves nothing",
       {Meminfo(Lots), Cgroup("0::" + session + "\n"),
        Group2(session, std::to_string(256 * MiB), 300 * MiB, 10 * MiB)},
       0},
      {"v2: a parent whose limit its other children use up, the group itself with room",
       {Meminfo(Lots), Cgroup("0::/jobs/a/b\n"), Group2("/jobs/a/b", "max", 10 * MiB, 0),
        Group2("/jobs/a", std::to_string(2048 * MiB), 40 * MiB, 0),
        Group2("/jobs", std::to_string(512 * MiB), 480 * MiB, 0)},
       32 * MiB},
      {"v2: dirty and written-back file pages are not reclaimable at once",
       {Meminfo(Lots), Cgroup("0::/job\n"),
        Group2("/job", std::to_string(400 * MiB), 300 * MiB, 200 * MiB, 50 * MiB, 30 * MiB)},
       220 * MiB},
      {"v2: more dirty pages than inactive ones leave the whole usage counted",
       {Meminfo(Lots), Cgroup("0::/job\n"),
        Group2("/job", std::to_string(400 * MiB), 300 * MiB, 20 * MiB, 90 * MiB)},
       100 * MiB},
      {"v2: memory.high below memory.max is the wall",
       {Meminfo(Lots), Cgroup("0::/job\n"),
        Group2("/job", std::to_string(400 * MiB), 100 * MiB, 0, 0, 0, std::to_string(180 * MiB))},
       80 * MiB},
      {"v2 in a container: the root is the group",
       {Meminfo(8 * 1024 * 1024), Cgroup("0::/\n"),
        Group2("", std::to_string(1024 * MiB), 100 * MiB, 0)},
       924 * MiB},
      {"v2 in a container, the machine has less",
       {Meminfo(512 * 1024), Cgroup("0::/\n"),
        Group2("", std::to_string(1024 * MiB), 100 * MiB, 0)},
       512 * MiB},
      {"v1: no limit of its own, a hierarchical one, usage beyond inactive cache",
       {Meminfo(Lots), Cgroup("9:name=systemd:/\n4:cpu,memory:/jobs/one\n1:cpu:/\n"),
        Group1("/jobs/one", V1NoLimit, 300 * MiB, 100 * MiB, 512 * MiB)},
       312 * MiB},
      {"v1: dirty cache counted",
       {Meminfo(Lots), Cgroup("4:memory:/jobs/one\n"),
        Group1("/jobs/one", V1NoLimit, 300 * MiB, 100 * MiB, 512 * MiB, 60 * MiB)},
       252 * MiB},
      {"v1: a parent with its other children's usage",
       {Meminfo(Lots), Cgroup("4:memory:/jobs/one\n"),
        Group1("/jobs/one", 180 * MiB, 20 * MiB, 0, 180 * MiB),
        Group1("/jobs", 1024 * MiB, 1000 * MiB, 50 * MiB, 1024 * MiB),
        Group1("", V1NoLimit, 2000 * MiB, 0, V1NoLimit)},
       74 * MiB},
      {"v1: no limit anywhere",
       {Cgroup("4:memory:/jobs/one\n"), Group1("/jobs/one", V1NoLimit, 300 * MiB, 0, V1NoLimit)},
       NoMemoryLimit},
      {"v1 and v2 both: the least of them",
       {Meminfo(Lots), Cgroup("4:memory:/a\n0::/b\n"),
        Group1("/a", 300 * MiB, 100 * MiB, 0, 300 * MiB),
        Group2("/b", std::to_string(150 * MiB), 100 * MiB, 0)},
       50 * MiB},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(Root);
    SetUp();
    Write(c.Files);
    EXPECT_EQ(Available(), c.Available);
  }
  EXPECT_EQ(AvailableUnder(Root + "/absent", Root + "/absent"), NoMemoryLimit);
}

TEST_F(MemoryLimits, FieldsOfProcFiles) {
  using platform::memory::KilobyteField;
  using platform::memory::StatField;
  const std::string status =
      "Name:\ttov\nVmPeak:\t  20000 kB\nVmSize:\t   12345 kB\nVmData: 77 kB\n";
  EXPECT_EQ(KilobyteField(status, "VmSize:"), 12345u * 1024);
  EXPECT_EQ(KilobyteField(status, "VmData:"), 77u * 1024);
  EXPECT_EQ(KilobyteField(status, "VmSwap:"), NoMemoryLimit);
  EXPECT_EQ(StatField("active_file 9\ninactive_file 4\n", "inactive_file "), 4u);
  EXPECT_EQ(StatField("active_file 9\n", "inactive_file "), 0u);
}

// The real call under a real address-space limit: what is left of it, never more.
TEST(MemoryAvailable, AnAddressSpaceLimitLeavesWhatIsNotMappedYet) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  const std::string status = [] {
    std::string text;
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (!file) return text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
      text.append(buffer, n);
    std::fclose(file);
    return text;
  }();
  const std::uint64_t mapped = platform::memory::KilobyteField(status, "VmSize:");
  if (mapped == NoMemoryLimit) GTEST_SKIP() << "no /proc/self/status here";
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < mapped + 256 * MiB)
    GTEST_SKIP() << "the hard limit leaves no room to test";
  rlimit tight = saved;
  tight.rlim_cur = mapped + 200 * MiB;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const std::uint64_t available = platform::MemoryAvailable();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_LE(available, 200 * MiB);
  EXPECT_GT(available, 150 * MiB);  // the test itself maps little meanwhile
}

// The pages of a file in the page cache, as mincore sees them through a mapping.
std::size_t CachedPages(int fd, std::size_t size) {
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return 0;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((size + page - 1) / page);
  std::size_t cached = 0;
  if (mincore(map, size, resident.data()) == 0)
    for (unsigned char r : resident) cached += r & 1;
  munmap(map, size);
  return cached;
}

// Bytes read and forgotten leave the page cache (clean pages only: the file
// is on the disk first), so that a control group is no longer charged for them.
TEST(ForgetReadBytes, TheReadPagesLeaveThePageCache) {
  const std::string directory = fixture::TempDirectory("forget-read");
  const std::string name = directory + "/ERRORS.LOG";
  constexpr std::size_t Size = 8 * MiB;
  fixture::WriteFile(name, std::string(Size, '\n'));
  platform::File file;
  std::string reason;
  ASSERT_EQ(platform::TryOpen(name, platform::OpenMode::ReadOnly, file, reason), 0) << reason;
  ASSERT_EQ(fdatasync(file.Fd), 0);
  std::string bytes(Size, '\0');
  std::size_t done = 0;
  ASSERT_EQ(platform::TryRead(file, bytes.data(), Size, done, reason), 0) << reason;
  ASSERT_EQ(done, Size);
  const std::size_t before = CachedPages(file.Fd, Size);
  if (before == 0) GTEST_SKIP() << "this file system shows no page cache";
  platform::ForgetReadBytes(file, 0, static_cast<std::int64_t>(Size));
  EXPECT_LT(CachedPages(file.Fd, Size), before / 8) << "of " << before << " pages";
  platform::CloseQuietly(file);
  fs::remove_all(directory);
}

// The block a file is read into: taken from the system, aligned to huge pages
// when it is large, writable to its last byte, and gone from the process's
// mappings once given back.
TEST(LargeBlock, TakenWholeAndGivenBackInOneCall) {
  auto mappedAt = [](const void* block) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    bool found = false;
    char line[512];
    while (maps && std::fgets(line, sizeof line, maps)) {
      char* dash = nullptr;
      const std::uintptr_t start = std::strtoull(line, &dash, 16);
      const std::uintptr_t end = std::strtoull(dash + 1, nullptr, 16);
      found = found || (start <= at && at < end);
    }
    if (maps) std::fclose(maps);
    return found;
  };
  // The largest one is filled by threads ahead of its writer, and moved away
  // to be unmapped when given back.
  for (std::size_t size : {std::size_t{1}, std::size_t{100'000}, std::size_t{5 * MiB + 17},
                           std::size_t{48 * MiB + 3}}) {
    SCOPED_TRACE(size);
    auto* block = static_cast<char*>(platform::TakeLargeBlock(size));
    ASSERT_NE(block, nullptr);
    const bool huge = size >= 2 * MiB;
    EXPECT_TRUE(!huge || reinterpret_cast<std::uintptr_t>(block) % (2 * MiB) == 0) << block;
    std::memset(block, 'x', size);
    EXPECT_EQ(block[size - 1], 'x');
    EXPECT_TRUE(mappedAt(block));
    platform::GiveBackLargeBlock(block, size);
    EXPECT_FALSE(mappedAt(block));
  }
}

}  // namespace
