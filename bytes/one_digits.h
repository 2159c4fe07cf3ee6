#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/lanes.h"
#include "bytes/vector.h"

namespace bytes {

// Eight numbers written at once, when each is a single digit: at `to`,
// each digit and then `line_end`, 16 bytes in all. Returns whether it
// wrote them; `to` has room for 16 bytes either way.
inline bool EightOneDigitLines(const std::uint32_t* numbers, char line_end, char* to) {
#if WORDCHECK_SSE2
  // Unsigned "below 10" as a signed compare, each lane moved by 2^31.
  const __m128i bias = _mm_set1_epi32(INT32_MIN);
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(numbers));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(numbers + 4));
  const __m128i ten = _mm_xor_si128(_mm_set1_epi32(10), bias);
  const __m128i below = _mm_and_si128(_mm_cmplt_epi32(_mm_xor_si128(low, bias), ten),
                                      _mm_cmplt_epi32(_mm_xor_si128(high, bias), ten));
  if (_mm_movemask_epi8(below) != 0xffff) return false;
  const __m128i digits = _mm_packus_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128());
  const __m128i text =
      _mm_unpacklo_epi8(_mm_add_epi8(digits, _mm_set1_epi8('0')), _mm_set1_epi8(line_end));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), text);
  return true;
#elif WORDCHECK_NEON
  const uint32x4_t low = vld1q_u32(numbers), high = vld1q_u32(numbers + 4);
  const uint32x4_t ten = vdupq_n_u32(10);
  if (vminvq_u32(vandq_u32(vcltq_u32(low, ten), vcltq_u32(high, ten))) == 0) return false;
  const uint8x8_t digits = vmovn_u16(vcombine_u16(vmovn_u32(low), vmovn_u32(high)));
  const uint8x8x2_t text = vzip_u8(vadd_u8(digits, vdup_n_u8('0')), vdup_n_u8(line_end));
  vst1q_u8(reinterpret_cast<unsigned char*>(to), vcombine_u8(text.val[0], text.val[1]));
  return true;
#else
  bool all = true;
  for (int i = 0; i < 8; ++i) all &= numbers[i] < 10;
  if (!all) return false;
  for (int i = 0; i < 8; ++i) {
    to[2 * i] = static_cast<char>('0' + numbers[i]);
    to[2 * i + 1] = line_end;
  }
  return true;
#endif
}

}  // namespace bytes
