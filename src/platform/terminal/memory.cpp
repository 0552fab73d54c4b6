// The memory limits of Linux: resource limits, control groups and the machine's
// available memory. Usage that the kernel can take back at once (clean inactive
// file cache) does not count against a group's limit, since reading a large log
// puts its pages there; dirty pages and pages being written are counted, since
// they cannot be dropped before the disk has them.
#include "platform/memory.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "platform/terminal/memory_limits.hpp"

namespace platform {
namespace memory {
namespace {

std::string ReadWhole(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ParseNumber(std::string_view text, std::uint64_t& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end != text.data();
}

// The rest of the line that starts with `name`, or nothing.
bool LineAfter(std::string_view text, std::string_view name, std::string_view& rest) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.starts_with(name)) {
      rest = line.substr(name.size());
      return true;
    }
    at = end + 1;
  }
  return false;
}

std::uint64_t Room(std::uint64_t limit, std::uint64_t used) {
  return used >= limit ? 0 : limit - used;
}

// The files and memory.stat fields of one memory control group, by version.
struct GroupFiles {
  const char* Limit;
  const char* High;  // a limit beyond which the group is held back: as good as a wall
  const char* Usage;
  const char* Inactive;
  const char* Dirty;
  const char* Writeback;
  bool Hierarchical;  // memory.stat tells the least limit of the groups above
};
constexpr GroupFiles Version2{
    "memory.max",      "memory.high", "memory.current", "inactive_file ", "file_dirty ",
    "file_writeback ", false};
constexpr GroupFiles Version1{"memory.limit_in_bytes",
                              nullptr,
                              "memory.usage_in_bytes",
                              "total_inactive_file ",
                              "total_dirty ",
                              "total_writeback ",
                              true};

// A limit file: false for "max" or a file that cannot be read.
bool ReadLimit(const std::string& name, std::uint64_t& limit) {
  return ParseNumber(ReadWhole(name), limit);
}

// One group's limit less its usage beyond the clean inactive file cache.
std::uint64_t GroupRoom(const std::string& directory, const GroupFiles& files) {
  std::uint64_t limit = NoMemoryLimit, value = 0;
  if (ReadLimit(directory + files.Limit, value)) limit = value;
  if (files.High && ReadLimit(directory + files.High, value)) limit = std::min(limit, value);
  const std::string stat = ReadWhole(directory + "memory.stat");
  if (files.Hierarchical) {
    std::string_view rest;
    if (LineAfter(stat, "hierarchical_memory_limit ", rest) && ParseNumber(rest, value))
      limit = std::min(limit, value);
  }
  // Version 1 writes a page-rounded 2^63 for "no limit".
  if (limit >= (std::uint64_t{1} << 62)) return NoMemoryLimit;
  std::uint64_t usage = 0;
  if (!ParseNumber(ReadWhole(directory + files.Usage), usage)) return NoMemoryLimit;
  const std::uint64_t unclean = StatField(stat, files.Dirty) + StatField(stat, files.Writeback);
  const std::uint64_t inactive = StatField(stat, files.Inactive);
  const std::uint64_t reclaimable = inactive - std::min(inactive, unclean);
  return Room(limit, usage - std::min(usage, reclaimable));
}

// The directory of the group and of each group above it, up to the root itself:
// the least room of them, since a group above may have given most of its limit
// to other groups below it.
std::uint64_t RoomUpFrom(const std::string& root, std::string path, const GroupFiles& files) {
  std::uint64_t room = NoMemoryLimit;
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::string directory = root + (path == "/" ? "" : path) + "/";
    room = std::min(room, GroupRoom(directory, files));
    if (path.empty() || path == "/") return room;
    std::size_t slash = path.rfind('/');
    path = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
  }
}

std::uint64_t GroupsRoom(const std::string& procRoot, const std::string& cgroupRoot) {
  std::uint64_t room = NoMemoryLimit;
  std::istringstream lines(ReadWhole(procRoot + "/self/cgroup"));
  std::string line;
  while (std::getline(lines, line)) {
    // "id:controllers:path"; version 2 has the id 0 and no controllers.
    std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (line.substr(0, first) == "0" && controllers.empty()) {
      room = std::min(room, RoomUpFrom(cgroupRoot, path, Version2));
    } else {
      std::stringstream names(controllers);
      for (std::string name; std::getline(names, name, ',');)
        if (name == "memory")
          room = std::min(room, RoomUpFrom(cgroupRoot + "/memory", path, Version1));
    }
  }
  return room;
}

// A resource limit less what the process has of it now.
std::uint64_t LimitRoom(int resource, const std::string& status, std::string_view usedName) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return NoMemoryLimit;
  std::uint64_t used = KilobyteField(status, usedName);
  if (used == NoMemoryLimit) used = 0;
  return Room(limit.rlim_cur, used);
}

// Large blocks are aligned to 2 MiB and rounded up to it, so that the kernel
// can move their page tables whole (see GiveBackLargeBlock).
constexpr std::size_t Alignment = 2 * 1024 * 1024;

std::size_t MappedSize(std::size_t size) {
  return size < Alignment ? size : (size + Alignment - 1) / Alignment * Alignment;
}

// Filling a fresh block costs the kernel a page fault and a cleared page for
// every 4 KiB, more than the copy into it. Huge pages would take fewer faults,
// but the first process to ask for them after a pause waits for the kernel to
// gather them, several times as long as the whole reading. So a few threads
// take the faults ahead of the reader, 2 MiB at a time from the block's start;
// where the kernel cannot (before 5.14), the reader takes them as it writes.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
constexpr std::size_t FillPiece = 2 * 1024 * 1024;
constexpr std::size_t FilledFrom = 16 * 1024 * 1024;  // smaller blocks fill fast enough alone
constexpr unsigned MostFillers = 4;

// The threads filling one block, and how far they have come.
struct Filling {
  char* Block = nullptr;
  std::size_t Size = 0;
  std::atomic<std::size_t> Next{0};
  std::atomic<bool> Stop{false};
  std::atomic<unsigned> Running{0};
};

std::mutex FillingsLock;
std::vector<std::shared_ptr<Filling>> Fillings;

void FillPieces(const std::shared_ptr<Filling>& filling) {
  while (!filling->Stop.load(std::memory_order_relaxed)) {
    const std::size_t from = filling->Next.fetch_add(FillPiece);
    if (from >= filling->Size) break;
    if (madvise(filling->Block + from, std::min(FillPiece, filling->Size - from),
                MADV_POPULATE_WRITE) != 0)
      break;  // not offered here, or no memory: the reader's own faults do
  }
  if (filling->Running.fetch_sub(1) == 1) filling->Running.notify_all();
}

// Runs work on a thread of its own that takes no signal: the program's
// handlers are for its main thread.
template <typename Work>
bool StartQuietThread(Work&& work) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  bool started = true;
  try {
    std::thread(std::forward<Work>(work)).detach();
  } catch (...) {
    started = false;  // no thread to be had: the caller does the work itself
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

// A mapping of `size` bytes (its start aligned to 2 MiB when it is that large),
// or nullptr.
char* MapAligned(std::size_t size, int protection) {
  const bool aligned = size >= Alignment;
  // Mapped 2 MiB longer, then cut to an aligned start.
  const std::size_t asked = aligned ? size + Alignment : size;
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (protection == PROT_NONE ? MAP_NORESERVE : 0);
  void* area = mmap(nullptr, asked, protection, flags, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  if (!aligned) return static_cast<char*>(area);
  auto start = reinterpret_cast<std::uintptr_t>(area);
  const std::uintptr_t at = (start + Alignment - 1) & ~(Alignment - 1);
  if (at > start) munmap(area, at - start);
  const std::uintptr_t tail = start + asked - (at + size);
  if (tail > 0) munmap(reinterpret_cast<void*>(at + size), tail);
  return reinterpret_cast<char*>(at);
}

void StartFilling(char* block, std::size_t size) {
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned fillers = cores > 1 ? std::min(MostFillers, cores - 1) : 0;
  if (size < FilledFrom || fillers == 0) return;
  try {
    auto filling = std::make_shared<Filling>();
    filling->Block = block;
    filling->Size = size;
    for (unsigned i = 0; i < fillers; ++i) {
      filling->Running.fetch_add(1);
      if (!StartQuietThread([filling] { FillPieces(filling); })) filling->Running.fetch_sub(1);
    }
    std::lock_guard<std::mutex> hold(FillingsLock);
    Fillings.push_back(std::move(filling));
  } catch (const std::bad_alloc&) {
    // Without its threads the block is filled by the reader alone.
  }
}

// One thread, started before the first block is moved away (so that its stack
// never takes the place a block leaves), unmaps the blocks given back. Never
// destroyed: it may still wait when the program ends.
struct Unmapper {
  std::mutex Lock;
  std::condition_variable Wake;
  std::vector<std::pair<void*, std::size_t>> Blocks;
  bool Started = false, Failed = false;
};

Unmapper& TheUnmapper() {
  static auto* unmapper = new Unmapper;
  return *unmapper;
}

void Unmap(Unmapper& unmapper) {
  for (;;) {
    std::pair<void*, std::size_t> block;
    {
      std::unique_lock<std::mutex> hold(unmapper.Lock);
      unmapper.Wake.wait(hold, [&] { return !unmapper.Blocks.empty(); });
      block = unmapper.Blocks.back();
      unmapper.Blocks.pop_back();
    }
    munmap(block.first, block.second);
  }
}

bool UnmapperRuns() {
  Unmapper& unmapper = TheUnmapper();
  std::lock_guard<std::mutex> hold(unmapper.Lock);
  if (!unmapper.Started && !unmapper.Failed) {
    unmapper.Started = StartQuietThread([&unmapper] { Unmap(unmapper); });
    unmapper.Failed = !unmapper.Started;
  }
  return unmapper.Started;
}

bool UnmapLater(void* block, std::size_t size) {
  Unmapper& unmapper = TheUnmapper();
  try {
    std::lock_guard<std::mutex> hold(unmapper.Lock);
    unmapper.Blocks.emplace_back(block, size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  unmapper.Wake.notify_one();
  return true;
}

// Stops the threads filling the block, if any, and waits for them.
void StopFilling(void* block) {
  std::shared_ptr<Filling> filling;
  {
    std::lock_guard<std::mutex> hold(FillingsLock);
    auto at = std::find_if(Fillings.begin(), Fillings.end(),
                           [block](const auto& f) { return f->Block == block; });
    if (at == Fillings.end()) return;
    filling = *at;
    Fillings.erase(at);
  }
  filling->Stop.store(true);
  for (unsigned running = filling->Running.load(); running != 0; running = filling->Running.load())
    filling->Running.wait(running);
}

}  // namespace

std::uint64_t KilobyteField(std::string_view text, std::string_view name) {
  std::string_view rest;
  std::uint64_t value = 0;
  if (!LineAfter(text, name, rest) || !ParseNumber(rest, value)) return NoMemoryLimit;
  return value > NoMemoryLimit / 1024 ? NoMemoryLimit : value * 1024;
}

std::uint64_t StatField(std::string_view text, std::string_view name) {
  std::string_view rest;
  std::uint64_t value = 0;
  if (!LineAfter(text, name, rest) || !ParseNumber(rest, value)) return 0;
  return value;
}

std::uint64_t AvailableUnder(const std::string& procRoot, const std::string& cgroupRoot) {
  std::uint64_t machine = KilobyteField(ReadWhole(procRoot + "/meminfo"), "MemAvailable:");
  return std::min(machine, GroupsRoom(procRoot, cgroupRoot));
}

}  // namespace memory

std::uint64_t MemoryAvailable() {
  const std::string status = memory::ReadWhole("/proc/self/status");
  std::uint64_t room = memory::AvailableUnder("/proc", "/sys/fs/cgroup");
  room = std::min(room, memory::LimitRoom(RLIMIT_AS, status, "VmSize:"));
  room = std::min(room, memory::LimitRoom(RLIMIT_DATA, status, "VmData:"));
  return room;
}

void ForgetReadBytes(const File& file, std::int64_t from, std::int64_t size) noexcept {
  if (file.Fd >= 0 && size > 0) posix_fadvise(file.Fd, from, size, POSIX_FADV_DONTNEED);
}

void* TakeLargeBlock(std::size_t size) noexcept {
  if (size == 0) size = 1;
  const std::size_t mapped = memory::MappedSize(size);
  const bool aligned = mapped >= memory::Alignment;
  char* block = memory::MapAligned(mapped, PROT_READ | PROT_WRITE);
  if (block == nullptr) return nullptr;
  if (aligned) memory::StartFilling(block, mapped);
  return block;
}

void GiveBackLargeBlock(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  memory::StopFilling(block);
  const std::size_t mapped = memory::MappedSize(size == 0 ? 1 : size);
  // Unmapping hundreds of megabytes of pages takes tens of milliseconds, which
  // the sysop would wait for on leaving the viewer: the pages are moved to a
  // place of their own at once (their page tables move whole) and unmapped
  // there by the unmapping thread. Where that cannot be, they are unmapped here.
  if (mapped >= memory::Alignment && memory::UnmapperRuns()) {
    if (char* away = memory::MapAligned(mapped, PROT_NONE)) {
      if (mremap(block, mapped, mapped, MREMAP_MAYMOVE | MREMAP_FIXED, away) == away) {
        if (!memory::UnmapLater(away, mapped)) munmap(away, mapped);
        return;
      }
      munmap(away, mapped);
    }
  }
  munmap(block, mapped);
}

}  // namespace platform
