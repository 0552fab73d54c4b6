// Code page 437 as the PC shows it, glyphs of 1-31 and 127 included.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The Unicode code point of the glyph of a screen byte (0 shows as a space).
char32_t Cp437ToUnicode(std::uint8_t byte);

// The byte 128-255 whose glyph is this character, or the ASCII character itself;
// 0 when code page 437 has no such character (control glyphs 1-31 and 127 are
// never typed, so they are not given back).
std::uint8_t UnicodeToCp437(char32_t c);

// Puts the character's UTF-8 form (one to three bytes: the glyphs are all in the
// basic plane) on the end of the text.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace platform
