// SSE2 is part of every x86-64 processor; elsewhere the plain loops do the work.
#include "bbs/text_search.hpp"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bbs {
namespace {

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

#if defined(__SSE2__)
constexpr std::ptrdiff_t Lane = 16;

__m128i Load(const char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One bit per byte of the 16 at `at` that is CR or LF.
unsigned LineEndMask(const char* at) {
  const __m128i bytes = Load(at);
  const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
  return static_cast<unsigned>(_mm_movemask_epi8(ends));
}
#endif

}  // namespace

const char* FindLineEnd(const char* from, const char* to) noexcept {
#if defined(__SSE2__)
  for (; to - from >= Lane; from += Lane)
    if (unsigned mask = LineEndMask(from)) return from + std::countr_zero(mask);
#endif
  for (; from < to; ++from)
    if (IsLineEnd(*from)) return from;
  return to;
}

const char* FindLastLineEnd(const char* from, const char* to) noexcept {
#if defined(__SSE2__)
  for (; to - from >= Lane; to -= Lane)
    if (unsigned mask = LineEndMask(to - Lane)) return to - 1 - std::countl_zero(mask << 16);
#endif
  while (to > from)
    if (IsLineEnd(*--to)) return to;
  return nullptr;
}

// Two bytes of the text are compared at sixteen places at once, its first and its
// last, and only where both agree is the rest compared.
const char* FindText(const char* from, const char* to, std::string_view text) noexcept {
  const std::size_t length = text.size();
  if (length == 0 || static_cast<std::size_t>(to - from) < length) return nullptr;
  const char* lastStart = to - length;  // the last place the text can begin
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(text.front()), last = _mm_set1_epi8(text.back());
  for (; lastStart - from + 1 >= Lane; from += Lane) {
    const __m128i atFirst = _mm_cmpeq_epi8(Load(from), first);
    const __m128i atLast = _mm_cmpeq_epi8(Load(from + length - 1), last);
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(atFirst, atLast)));
    for (; mask != 0; mask &= mask - 1) {
      const char* at = from + std::countr_zero(mask);
      if (std::memcmp(at + 1, text.data() + 1, length - 1) == 0) return at;
    }
  }
#endif
  for (; from <= lastStart; ++from)
    if (*from == text.front() && std::memcmp(from, text.data(), length) == 0) return from;
  return nullptr;
}

}  // namespace bbs
