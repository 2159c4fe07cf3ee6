#pragma once

// The vector units that a block of 64 bytes is classified with, each a few
// lines around one interface, so that an algorithm written once over
// `Lanes` runs on each:
//
//   Vector               kWidth bytes, one a lane
//   Load(p)              kWidth bytes from p, any alignment
//   Splat(c)             c in every lane
//   Equal(a, b)          a lane's mask, true where the lanes are equal
//   Or, And, AndNot, Not masks joined: a | b, a & b, ~a & b, ~a
//   Any(v)               whether any lane of the mask is true
//   Bits(v)              the masks of 64 / kWidth vectors, lane i of the
//                        whole as bit i of a 64-bit word
//   Lowest(bits)         the index of the lowest set bit, 64 when none is
//                        set, and
//   Count(bits)          the bits set, each in the unit's own instruction
//                        where it has one
//
// Portable is here on every build; the others where their unit is.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/vector.h"

#if defined(__x86_64__) && WORDCHECK_SSE2
#define WORDCHECK_AVX2 1
#include <immintrin.h>
#else
#define WORDCHECK_AVX2 0
#endif

#if defined(__aarch64__) && defined(__ARM_NEON) && !defined(WORDCHECK_SCALAR_ONLY)
#define WORDCHECK_NEON 1
#include <arm_neon.h>
#else
#define WORDCHECK_NEON 0
#endif

namespace bytes {

// Eight lanes in a 64-bit integer, lane i in byte i (whatever the byte
// order of the machine), a true lane 0x80.
struct PortableLanes {
  using Vector = std::uint64_t;
  static constexpr std::size_t kWidth = 8;
  static constexpr Vector kHigh = 0x8080808080808080;
  static constexpr Vector kLow7 = 0x7f7f7f7f7f7f7f7f;

  static Vector Load(const unsigned char* p) {
    Vector v;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
  }
  static Vector Splat(unsigned char c) { return Vector{c} * 0x0101010101010101; }
  // A byte of a ^ b is zero exactly when adding 0x7f to its low seven bits
  // leaves its high bit clear and it had none of its own.
  static Vector Equal(Vector a, Vector b) {
    const Vector x = a ^ b;
    return ~(((x & kLow7) + kLow7) | x) & kHigh;
  }
  static Vector Or(Vector a, Vector b) { return a | b; }
  static Vector And(Vector a, Vector b) { return a & b; }
  static Vector AndNot(Vector a, Vector b) { return ~a & b; }
  static Vector Not(Vector a) { return a ^ kHigh; }
  static bool Any(Vector v) { return v != 0; }
  // The multiply moves the high bit of byte i to bit 56 + i; no two of its
  // products meet, so nothing carries.
  static std::uint64_t Bits(const Vector* v) {
    std::uint64_t bits = 0;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      bits |= ((v[i] >> 7) * 0x0102040810204080 >> 56) << (8 * i);
    }
    return bits;
  }
  static int Lowest(std::uint64_t bits) { return std::countr_zero(bits); }
  static int Count(std::uint64_t bits) { return std::popcount(bits); }
};

#if WORDCHECK_SSE2
struct Sse2Lanes {
  using Vector = __m128i;
  static constexpr std::size_t kWidth = 16;

  static Vector Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static Vector Splat(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
  static Vector Equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static Vector And(Vector a, Vector b) { return _mm_and_si128(a, b); }
  static Vector AndNot(Vector a, Vector b) { return _mm_andnot_si128(a, b); }
  static Vector Not(Vector a) { return _mm_xor_si128(a, _mm_set1_epi8(-1)); }
  static bool Any(Vector v) { return _mm_movemask_epi8(v) != 0; }
  static std::uint64_t Bits(const Vector* v) {
    std::uint64_t bits = 0;
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
      bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v[i]))} << (16 * i);
    }
    return bits;
  }
  static int Lowest(std::uint64_t bits) { return std::countr_zero(bits); }
  static int Count(std::uint64_t bits) { return std::popcount(bits); }
};
#endif

#if WORDCHECK_AVX2
// Code that uses these runs only where the processor has AVX2 and the bit
// instructions that came with it: each function is built for them alone,
// and so must be whatever inlines them.
#define WORDCHECK_FOR_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
struct Avx2Lanes {
  using Vector = __m256i;
  static constexpr std::size_t kWidth = 32;

  WORDCHECK_FOR_AVX2 static Vector Load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  WORDCHECK_FOR_AVX2 static Vector Splat(unsigned char c) {
    return _mm256_set1_epi8(static_cast<char>(c));
  }
  WORDCHECK_FOR_AVX2 static Vector Equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  WORDCHECK_FOR_AVX2 static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  WORDCHECK_FOR_AVX2 static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
  WORDCHECK_FOR_AVX2 static Vector AndNot(Vector a, Vector b) { return _mm256_andnot_si256(a, b); }
  WORDCHECK_FOR_AVX2 static Vector Not(Vector a) {
    return _mm256_xor_si256(a, _mm256_set1_epi8(-1));
  }
  WORDCHECK_FOR_AVX2 static bool Any(Vector v) { return _mm256_testz_si256(v, v) == 0; }
  WORDCHECK_FOR_AVX2 static std::uint64_t Bits(const Vector* v) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(v[0]))} |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(v[1]))} << 32;
  }
  // TZCNT, which gives 64 for no bit where BSF needs a branch.
  WORDCHECK_FOR_AVX2 static int Lowest(std::uint64_t bits) {
    return static_cast<int>(_tzcnt_u64(bits));
  }
  WORDCHECK_FOR_AVX2 static int Count(std::uint64_t bits) {
    return static_cast<int>(_mm_popcnt_u64(bits));
  }
};
#endif

#if WORDCHECK_NEON
struct NeonLanes {
  using Vector = uint8x16_t;
  static constexpr std::size_t kWidth = 16;

  static Vector Load(const unsigned char* p) { return vld1q_u8(p); }
  static Vector Splat(unsigned char c) { return vdupq_n_u8(c); }
  static Vector Equal(Vector a, Vector b) { return vceqq_u8(a, b); }
  static Vector Or(Vector a, Vector b) { return vorrq_u8(a, b); }
  static Vector And(Vector a, Vector b) { return vandq_u8(a, b); }
  static Vector AndNot(Vector a, Vector b) { return vbicq_u8(b, a); }
  static Vector Not(Vector a) { return vmvnq_u8(a); }
  static bool Any(Vector v) { return vmaxvq_u8(v) != 0; }
  // Each lane keeps the bit of its place in its group of eight; three
  // rounds of pairwise sums gather the 64 into one word.
  static std::uint64_t Bits(const Vector* v) {
    const uint8x16_t place = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t low = vpaddq_u8(vandq_u8(v[0], place), vandq_u8(v[1], place));
    const uint8x16_t high = vpaddq_u8(vandq_u8(v[2], place), vandq_u8(v[3], place));
    const uint8x16_t both = vpaddq_u8(low, high);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(both, both)), 0);
  }
  static int Lowest(std::uint64_t bits) { return std::countr_zero(bits); }
  static int Count(std::uint64_t bits) { return std::popcount(bits); }
};
#endif

}  // namespace bytes
