#pragma once

#include <bit>
#include <cstddef>

#include "bytes/vector.h"

// Sets of bytes, each a test of one byte beside the same test of 16 bytes
// at once (all-ones lanes where a byte is in the set), and the search for
// the first byte of a set.
namespace bytes {

// Exactly these six bytes are white space, whatever the locale.
struct WhiteSpace {
  // Tab to carriage return, by one unsigned compare.
  static bool Has(unsigned char c) {
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
  }
#if WORDCHECK_SSE2
  static __m128i Has(__m128i c) {
    // The same range: c - '\t' is in it when min(c - '\t', span) equals it.
    const __m128i from_tab = _mm_sub_epi8(c, _mm_set1_epi8('\t'));
    const __m128i in_range =
        _mm_cmpeq_epi8(_mm_min_epu8(from_tab, _mm_set1_epi8('\r' - '\t')), from_tab);
    return _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')), in_range);
  }
#endif
};

struct WordCharacter {
  static bool Has(unsigned char c) { return !WhiteSpace::Has(c); }
#if WORDCHECK_SSE2
  static __m128i Has(__m128i c) { return _mm_xor_si128(WhiteSpace::Has(c), _mm_set1_epi8(-1)); }
#endif
};

// The bytes that end a line: line feed and SUB.
struct LineEnd {
  static bool Has(unsigned char c) { return c == '\n' || c == '\x1a'; }
#if WORDCHECK_SSE2
  static __m128i Has(__m128i c) {
    return _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\n')),
                        _mm_cmpeq_epi8(c, _mm_set1_epi8('\x1a')));
  }
#endif
};

// The bytes that end a line, and the carriage return, which is dropped from
// it.
struct LineStop {
  static bool Has(unsigned char c) { return LineEnd::Has(c) || c == '\r'; }
#if WORDCHECK_SSE2
  static __m128i Has(__m128i c) {
    return _mm_or_si128(LineEnd::Has(c), _mm_cmpeq_epi8(c, _mm_set1_epi8('\r')));
  }
#endif
};

// The first byte of [p, end) in `Set`, or `end`.
template <class Set>
const char* FindFirst(const char* p, const char* end) {
#if WORDCHECK_SSE2
  for (; end - p >= 16; p += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (const int found = _mm_movemask_epi8(Set::Has(c))) {
      return p + std::countr_zero(static_cast<unsigned>(found));
    }
  }
#endif
  while (p < end && !Set::Has(static_cast<unsigned char>(*p))) ++p;
  return p;
}

}  // namespace bytes
