// Byte searches over the text of a block: line ends and a fixed text. The logs
// run to gigabytes, so these look at 16 bytes a step where the machine can.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// FindLineEnd past the first lanes.
const char* FindFarLineEnd(const char* from, const char* to) noexcept;

// The first CR or LF in [from, to), found in one pass; `to` when there is none.
// Most lines are short: their end is in the first two lanes, looked at here in
// line; the wide steps pay only from a few lanes on.
inline const char* FindLineEnd(const char* from, const char* to) noexcept {
#if defined(__SSE2__)
  constexpr std::ptrdiff_t Lane = 16;
  for (int lane = 0; lane < 2 && to - from >= Lane; ++lane, from += Lane) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    if (auto mask = static_cast<unsigned>(_mm_movemask_epi8(ends)))
      return from + std::countr_zero(mask);
  }
#endif
  return FindFarLineEnd(from, to);
}

// The last CR or LF in [from, to); nullptr when there is none.
const char* FindLastLineEnd(const char* from, const char* to) noexcept;

// The first place in [from, to) where `text` (not empty) begins; nullptr when
// there is none.
const char* FindText(const char* from, const char* to, std::string_view text) noexcept;

}  // namespace bbs
