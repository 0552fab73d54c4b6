// Code page 437 as the PC shows it, glyphs of 1-31 and 127 included.
#pragma once

#include <cstdint>

namespace platform {

// The Unicode code point of the glyph of a screen byte (0 shows as a space).
char32_t Cp437ToUnicode(std::uint8_t byte);

}  // namespace platform
