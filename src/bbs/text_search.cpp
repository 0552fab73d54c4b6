// SSE2 is part of every x86-64 processor, and AVX2 is used where the processor
// has it; elsewhere the plain loops do the work.
#include "bbs/text_search.hpp"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TOV_AVX2 1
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

#if defined(TOV_AVX2)
constexpr std::ptrdiff_t WideLane = 32;

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

__attribute__((target("avx2"))) __m256i WideLoad(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// FindLineEnd 32 bytes a step, as long as 32 are left; where it stopped, or the end found.
__attribute__((target("avx2"))) const char* WideLineEnd(const char* from, const char* to,
                                                        bool& found) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  for (; to - from >= WideLane; from += WideLane) {
    const __m256i bytes = WideLoad(from);
    const __m256i ends =
        _mm256_or_si256(_mm256_cmpeq_epi8(bytes, cr), _mm256_cmpeq_epi8(bytes, lf));
    if (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(ends))) {
      found = true;
      return from + std::countr_zero(mask);
    }
  }
  return from;
}

// FindText 32 places a step, as long as the text fits behind them all.
__attribute__((target("avx2"))) const char* WideText(const char* from, const char* lastStart,
                                                     std::string_view text, bool& found) {
  const std::size_t length = text.size();
  const __m256i first = _mm256_set1_epi8(text.front()), last = _mm256_set1_epi8(text.back());
  for (; lastStart - from + 1 >= WideLane; from += WideLane) {
    const __m256i atFirst = _mm256_cmpeq_epi8(WideLoad(from), first);
    const __m256i atLast = _mm256_cmpeq_epi8(WideLoad(from + length - 1), last);
    auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(atFirst, atLast)));
    for (; mask != 0; mask &= mask - 1) {
      const char* at = from + std::countr_zero(mask);
      if (std::memcmp(at + 1, text.data() + 1, length - 1) == 0) {
        found = true;
        return at;
      }
    }
  }
  return from;
}
#endif

}  // namespace

const char* FindFarLineEnd(const char* from, const char* to) noexcept {
#if defined(TOV_AVX2)
  if (to - from >= 4 * WideLane && HasAvx2()) {
    bool found = false;
    from = WideLineEnd(from, to, found);
    if (found) return from;
  }
#endif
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
#if defined(TOV_AVX2)
  if (HasAvx2()) {
    bool found = false;
    from = WideText(from, lastStart, text, found);
    if (found) return from;
  }
#endif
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
