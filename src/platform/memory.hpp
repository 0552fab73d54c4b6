// How much memory the process may still take before a limit stops it, so that a
// large load can be refused in time instead of the process being killed.
#pragma once

#include <cstdint>

namespace platform {

constexpr std::uint64_t NoMemoryLimit = UINT64_MAX;

// The least of: the address-space and data limits (RLIMIT_AS, RLIMIT_DATA) less
// what the process has mapped, the memory limit of its control group (and of the
// groups above) less what the group uses beyond reclaimable file cache, and the
// machine's available memory. NoMemoryLimit when none of them can be read.
std::uint64_t MemoryAvailable();

}  // namespace platform
