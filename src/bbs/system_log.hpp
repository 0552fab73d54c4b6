// SYSTEM.LOG: the activity counted in a caller's visit block.
#pragma once

#include <cstdint>
#include <string_view>

namespace bbs {

// The activity counted in a visit block.
struct VisitCounts {
  std::uint64_t MessagesEntered = 0;
  std::uint64_t MessagesDeleted = 0;
  std::uint64_t Downloads = 0;
  std::uint64_t Uploads = 0;
  std::uint64_t PrivateUploads = 0;
  std::uint64_t SysopPages = 0;
};

// Applies the six counter conditions to one line as read from the file.
void CountLine(VisitCounts& counts, std::string_view line);

}  // namespace bbs
