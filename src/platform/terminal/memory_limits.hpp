// Inside the real platform: the readers of the memory limits, apart from the
// files they come from so that they can be tested on files of a test's making.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::memory {

// A "Name:   N kB" line of /proc/meminfo or /proc/self/status, in bytes;
// NoMemoryLimit when there is no such line.
std::uint64_t KilobyteField(std::string_view text, std::string_view name);

// A "name N" line of a control group's memory.stat; 0 when there is none.
std::uint64_t StatField(std::string_view text, std::string_view name);

// What the least of the limits allows beyond what the groups use: the machine's
// MemAvailable in procRoot/meminfo, and every memory control group of the
// process (procRoot/self/cgroup) under cgroupRoot, version 2 and version 1,
// from its own group up to the root. NoMemoryLimit when nothing can be read.
std::uint64_t AvailableUnder(const std::string& procRoot, const std::string& cgroupRoot);

}  // namespace platform::memory
