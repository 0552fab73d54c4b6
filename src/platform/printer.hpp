// LPT1: the destination in TOV_PRINTER (a path, a device or |command), else LPT1.PRN.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Sends one print action's bytes unchanged and flushes them. Returns an empty
// text on success, else what went wrong, for a message box.
std::string Print(std::string_view bytes);

}  // namespace platform
