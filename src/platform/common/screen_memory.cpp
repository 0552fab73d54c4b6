/*
 * Holds the 4000 bytes of screen memory, zero until written.
 */
#include "platform/console.hpp"

namespace platform {

std::uint8_t ScreenMemory[ScreenBytes];

}  // namespace platform
