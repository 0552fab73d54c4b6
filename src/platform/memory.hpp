// How much memory the process may still take before a limit stops it, so that a
// large load can be refused in time instead of the process being killed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct File;

constexpr std::uint64_t NoMemoryLimit = UINT64_MAX;

// The least of: the address-space and data limits (RLIMIT_AS, RLIMIT_DATA) less
// what the process has mapped, the memory limit of its control group and of
// every group above it (version 2 also its memory.high) less what that group
// uses beyond the file cache the kernel can take back at once (inactive and
// neither dirty nor being written), and the machine's available memory.
// NoMemoryLimit when none of them can be read. Memory the process has mapped but
// not yet written is not in it: a control group charges pages as they are touched.
std::uint64_t MemoryAvailable();

// Tells the system that `size` bytes of the file from `from` on, just read, will
// not be read again soon: their clean pages leave the page cache, so that a large
// load is not charged for them by its control group while it reads. Advice only.
void ForgetReadBytes(const File& file, std::int64_t from, std::int64_t size) noexcept;

// Memory for one large buffer (a file read whole), taken from the system itself
// rather than the heap, and given back whole by one call. The pages of a large
// one are faulted in by a few threads ahead of its filling, so that the kernel's
// work on them is shared out. nullptr when it cannot be had. The headless
// platform takes it from the heap, where the tests' allocation counters see it.
void* TakeLargeBlock(std::size_t size) noexcept;

// Gives a block of TakeLargeBlock (of the same size) back to the system: it is
// gone from its place at once, and its pages are freed by a thread of the
// platform's where that is to be had, so that the caller does not wait for them.
void GiveBackLargeBlock(void* block, std::size_t size) noexcept;

}  // namespace platform
