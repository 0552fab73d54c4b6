// NEWUSER.ASW: the blocks of the new users' answers, in two layouts.
#pragma once

#include <string>
#include <string_view>

namespace bbs {

// What opens a block in the first layout.
inline constexpr const char* FirstModeMarker = "**";

// The header line of the caller's block, and the marker that opens the next
// block. Mode 1: the first line starting with "**" that holds the name, marker
// "**"; mode 2: the first line holding the name, the marker being what stands in
// front of it. An empty name matches no line.
bool IsAnswersHeader(int mode, std::string_view line, const std::string& name,
                     std::string& blockMarker);

}  // namespace bbs
