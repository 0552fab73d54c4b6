// LPT1: the destination in TOV_PRINTER (a path, a device or |command), else LPT1.PRN.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// A printer that takes no byte for this long (a FIFO without a reader, a device
// that stops, a print command that neither reads nor ends) is given up: "timed out".
constexpr int PrinterTimeoutSeconds = 10;

// The longest failure text Print gives, so that it stays whole in a message box
// after "Printer not ready: ".
constexpr std::size_t PrintFailureWidth = 54;

// Sends one print action's bytes unchanged and flushes them. Returns an empty
// text on success, else what went wrong, for a message box. Never waits without
// end: Ctrl-Break ends tov meanwhile, as everywhere else.
std::string Print(std::string_view bytes);

}  // namespace platform
