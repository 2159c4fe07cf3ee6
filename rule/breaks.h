#pragma once

// The rule's tests at one index, shared by every form of ErrWord: first on
// one character, then the same tests on 16 characters at once.

#include "bytes/vector.h"

namespace rule {

inline constexpr unsigned char kK = 'K';
inline constexpr unsigned char kA = 'A';

// The repeat, after-A and three-without-K tests for the character `c`, with
// `p` before it and `q` before that; at index 1, where nothing stands before
// `p`, `q` is "K" so that the three-without-K test cannot hold. The bools
// are joined with | and & so that the tests take no branches.
inline bool Breaks(unsigned c, unsigned p, unsigned q) {
  return (c == p) | ((c != kK) & ((p == kA) | ((p != kK) & (q != kK))));
}

#if WORDCHECK_SSE2
// All-ones in each lane where Breaks holds.
inline __m128i Breaks(__m128i c, __m128i p, __m128i q) {
  const __m128i k = _mm_set1_epi8(static_cast<char>(kK));
  const __m128i a = _mm_set1_epi8(static_cast<char>(kA));
  const __m128i all = _mm_set1_epi8(-1);
  const __m128i c_is_k = _mm_cmpeq_epi8(c, k);
  const __m128i p_or_q_is_k = _mm_or_si128(_mm_cmpeq_epi8(p, k), _mm_cmpeq_epi8(q, k));
  const __m128i p_is_a = _mm_cmpeq_epi8(p, a);
  const __m128i p_is_a_or_no_k = _mm_or_si128(p_is_a, _mm_andnot_si128(p_or_q_is_k, all));
  return _mm_or_si128(_mm_cmpeq_epi8(c, p), _mm_andnot_si128(c_is_k, p_is_a_or_no_k));
}
#endif

}  // namespace rule
