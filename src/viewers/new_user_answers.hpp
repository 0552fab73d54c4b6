// The new-user answers viewer over NEWUSER.ASW, in its two layouts.
#pragma once

#include <string>
#include <string_view>

namespace viewers {

// The header line of the caller's block, and the marker that opens the next
// block. Mode 1: the first line starting with "**" that holds the name, marker
// "**"; mode 2: the first line holding the name, the marker being what stands in
// front of it. An empty name matches no line.
bool IsAnswersHeader(int mode, std::string_view line, const std::string& name,
                     std::string& blockMarker);

}  // namespace viewers
