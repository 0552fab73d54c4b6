// The real platform's reading of the memory limits: /proc and control groups of
// both versions on trees written by the test, and a real address-space limit.
#include "platform/terminal/memory_limits.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fixture/writer.hpp"
#include "platform/memory.hpp"

namespace {

namespace fs = std::filesystem;
using platform::NoMemoryLimit;
using platform::memory::AvailableUnder;

constexpr std::uint64_t MiB = 1024 * 1024;

class MemoryLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fixture::TempDirectory("memory-limits");
    Proc = Root + "/proc";
    Groups = Root + "/cgroup";
    fs::create_directories(Proc + "/self");
    fs::create_directories(Groups);
  }
  void TearDown() override { fs::remove_all(Root); }

  void Write(const std::string& path, const std::string& text) const {
    fs::create_directories(fs::path(path).parent_path());
    fixture::WriteFile(path, text);
  }
  // A group's limit, usage and inactive file cache (version 2 names).
  void Group2(const std::string& path, const std::string& max, std::uint64_t current,
              std::uint64_t inactive) const {
    const std::string directory = Groups + path + "/";
    Write(directory + "memory.max", max + "\n");
    Write(directory + "memory.current", std::to_string(current) + "\n");
    Write(directory + "memory.stat", "anon 1000\ninactive_anon 10\ninactive_file " +
                                         std::to_string(inactive) + "\nactive_file 5\n");
  }
  void Meminfo(std::uint64_t availableKb) const {
    Write(Proc + "/meminfo",
          "MemTotal:       24680644 kB\nMemFree:          100 kB\n"
          "MemAvailable:   " +
              std::to_string(availableKb) + " kB\nBuffers: 1 kB\n");
  }

  std::string Root, Proc, Groups;
};

TEST_F(MemoryLimits, NothingReadableMeansNoLimit) {
  EXPECT_EQ(AvailableUnder(Proc, Groups), NoMemoryLimit);
  EXPECT_EQ(AvailableUnder(Root + "/absent", Root + "/absent"), NoMemoryLimit);
}

TEST_F(MemoryLimits, TheMachinesAvailableMemory) {
  Meminfo(2048);
  EXPECT_EQ(AvailableUnder(Proc, Groups), 2048u * 1024);
}

TEST_F(MemoryLimits, Version2TheLeastRoomOfTheGroupAndTheGroupsAbove) {
  Meminfo(64 * 1024 * 1024);  // 64 GiB: not the limit here
  Write(Proc + "/self/cgroup", "0::/user.slice/session.scope\n");
  // The session has no limit of its own; the slice above it 1 GiB, of which
  // 700 MiB are used, 200 MiB of them inactive file cache.
  Group2("/user.slice/session.scope", "max", 600 * MiB, 0);
  Group2("/user.slice", std::to_string(1024 * MiB), 700 * MiB, 200 * MiB);
  EXPECT_EQ(AvailableUnder(Proc, Groups), 524 * MiB);

  // A tighter limit on the session itself wins; usage beyond it leaves nothing.
  Group2("/user.slice/session.scope", std::to_string(256 * MiB), 100 * MiB, 0);
  EXPECT_EQ(AvailableUnder(Proc, Groups), 156 * MiB);
  Group2("/user.slice/session.scope", std::to_string(256 * MiB), 300 * MiB, 10 * MiB);
  EXPECT_EQ(AvailableUnder(Proc, Groups), 0u);
}

TEST_F(MemoryLimits, Version2InAContainerTheRootIsTheGroup) {
  Write(Proc + "/self/cgroup", "0::/\n");
  Group2("", std::to_string(1024 * MiB), 100 * MiB, 0);
  Meminfo(8 * 1024 * 1024);
  EXPECT_EQ(AvailableUnder(Proc, Groups), 924 * MiB);
  // And the machine, when it has less.
  Meminfo(512 * 1024);
  EXPECT_EQ(AvailableUnder(Proc, Groups), 512 * MiB);
}

TEST_F(MemoryLimits, Version1TheMemoryControllerAndItsHierarchicalLimit) {
  Write(Proc + "/self/cgroup", "9:name=systemd:/\n4:cpu,memory:/jobs/one\n1:cpu:/\n");
  const std::string directory = Groups + "/memory/jobs/one/";
  // "No limit" in version 1 is a page-rounded 2^63.
  Write(directory + "memory.limit_in_bytes", "9223372036854771712\n");
  Write(directory + "memory.usage_in_bytes", std::to_string(300 * MiB) + "\n");
  Write(directory + "memory.stat", "cache 5\ninactive_file 1\nhierarchical_memory_limit " +
                                       std::to_string(512 * MiB) + "\ntotal_inactive_file " +
                                       std::to_string(100 * MiB) + "\n");
  EXPECT_EQ(AvailableUnder(Proc, Groups), 312 * MiB);
  Write(directory + "memory.stat", "hierarchical_memory_limit 9223372036854771712\n");
  EXPECT_EQ(AvailableUnder(Proc, Groups), NoMemoryLimit);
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
  for (std::size_t size : {std::size_t{1}, std::size_t{100'000}, std::size_t{5 * MiB + 17}}) {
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
