// Byte searches over the text of a block: line ends and a fixed text. The logs
// run to gigabytes, so these look at 16 bytes a step where the machine can.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bbs {

// Code page 437 with A-Z and the accented capitals Ç Ä Å É Æ Ö Ü Ñ turned into
// their small forms, every other character as it is: the letter case that the
// viewers' search and the reports' name lookup do not tell apart.
inline constexpr std::array<std::uint8_t, 256> CaseFolds = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
  for (int c = 'A'; c <= 'Z'; ++c)
    table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c + 32);
  constexpr std::uint8_t pairs[][2] = {{0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86}, {0x90, 0x82},
                                       {0x92, 0x91}, {0x99, 0x94}, {0x9A, 0x81}, {0xA5, 0xA4}};
  for (const auto& pair : pairs) table[pair[0]] = pair[1];
  return table;
}();

// The first CR or LF in [from, to), found in one pass; `to` when there is none.
const char* FindLineEnd(const char* from, const char* to) noexcept;

// The last CR or LF in [from, to); nullptr when there is none.
const char* FindLastLineEnd(const char* from, const char* to) noexcept;

// The first place in [from, to) where `text` (not empty) begins; nullptr when
// there is none.
const char* FindText(const char* from, const char* to, std::string_view text) noexcept;

}  // namespace bbs
