#include "rule/err_word.h"

#include <cstddef>
#include <cstring>

#include "rule/breaks.h"

namespace {

using rule::Breaks;
using rule::kK;

// A word of fewer than two characters breaks the rule only when it is "K".
std::int64_t ShortWord(const unsigned char* s, std::size_t n) {
  return n == 1 && s[0] == kK ? 1 : 0;
}

// The 1-based position of the first offence at an index in [i, end), i >= 2,
// or 0.
std::int64_t Pin(const unsigned char* s, std::size_t i, std::size_t end) {
  for (; i < end; ++i) {
    if (Breaks(s[i], s[i - 1], s[i - 2])) return static_cast<std::int64_t>(i) + 1;
  }
  return 0;
}

constexpr std::size_t kBlock = 64;

// Whether none of the kBlock indices from i (i >= 2) breaks the rule. It
// reads s[i - 2] to s[i + kBlock - 1]. A false answer only sends the block to
// Pin, which then decides.
#if WORDCHECK_SSE2
bool BlockIsClean(const unsigned char* s, std::size_t i) {
  __m128i any = _mm_setzero_si128();
#pragma GCC unroll 4
  for (std::size_t j = i; j < i + kBlock; j += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j - 1));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j - 2));
    any = _mm_or_si128(any, Breaks(c, p, q));
  }
  return _mm_movemask_epi8(any) == 0;
}
#else
bool BlockIsClean(const unsigned char*, std::size_t) { return false; }
#endif

// The 1-based position of the first offence at an index in [i, n), i >= 2,
// or 0: a block at a time, where the vector tests pass clean blocks over.
std::int64_t Scan(const unsigned char* s, std::size_t i, std::size_t n) {
  for (; n - i >= kBlock; i += kBlock) {
    if (!BlockIsClean(s, i)) {
      if (const std::int64_t position = Pin(s, i, i + kBlock)) return position;
    }
  }
  return Pin(s, i, n);
}

// The index of the first NUL among the kBlock characters from i, or
// i + kBlock; a character is read only after all before it were not NUL.
std::size_t FindTerminator(const unsigned char* s, std::size_t i) {
  for (std::size_t j = i; j < i + kBlock; j += 8) {
#pragma GCC unroll 8
    for (std::size_t k = 0; k < 8; ++k) {
      if (s[j + k] == 0) return j + k;
    }
  }
  return i + kBlock;
}

#if WORDCHECK_SSE2
template <typename T>
std::uint64_t Load(const unsigned char* s) {
  T value;
  std::memcpy(&value, s, sizeof value);
  return value;
}

// The longest word checked in one vector.
constexpr std::size_t kVectorWord = 16;

// The answer for a word of 2 to kVectorWord characters in the low lanes of
// `c`; the lanes from n on are not looked at.
std::int64_t WordInLanes(__m128i c, std::size_t n) {
  // Lane 1 has no character two before it: "K" there, as in Breaks.
  const __m128i q = _mm_or_si128(_mm_slli_si128(c, 2), _mm_set_epi16(0, 0, 0, 0, 0, 0, 0, kK << 8));
  const unsigned lanes = (1u << n) - 2;  // 1 to n - 1; lane 0 breaks nothing
  const unsigned breaks =
      static_cast<unsigned>(_mm_movemask_epi8(Breaks(c, _mm_slli_si128(c, 1), q))) & lanes;
  return breaks == 0 ? 0 : __builtin_ctz(breaks) + 1;
}

// The answer for a word of 2 to kVectorWord characters. Two
// loads that overlap, each inside the word, fill its low lanes (x86 is
// little-endian); the lanes from n on hold other characters of the word or
// zero, and no answer is taken from them.
std::int64_t WordInOneVector(const unsigned char* s, std::size_t n) {
  std::uint64_t low, high = 0;
  if (n >= 8) {
    low = Load<std::uint64_t>(s);
    high = Load<std::uint64_t>(s + n - 8) >> ((16 - n) * 8 & 63);
  } else if (n >= 4) {
    low = Load<std::uint32_t>(s) | Load<std::uint32_t>(s + n - 4) << (n - 4) * 8;
  } else {
    low = Load<std::uint16_t>(s) | std::uint64_t{s[n - 1]} << (n - 1) * 8;
  }
  return WordInLanes(_mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)), n);
}

// The answer for a word of 2 to kVectorWord characters at `s`, of which
// kReadAhead characters may be read: one load.
static_assert(sizeof(__m128i) <= kReadAhead, "the load reads a whole vector");
std::int64_t WordReadAhead(const unsigned char* s, std::size_t n) {
  return WordInLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), n);
}
#else
constexpr std::size_t kVectorWord = 0;  // none without vectors
std::int64_t WordInOneVector(const unsigned char*, std::size_t) { return 0; }
std::int64_t WordReadAhead(const unsigned char*, std::size_t) { return 0; }
#endif

}  // namespace

std::int64_t ErrWord(const char* text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  if (s[0] == 0) return ShortWord(s, 0);
  if (s[1] == 0) return ShortWord(s, 1);
  if (Breaks(s[1], s[0], kK)) return 2;
  // Each block's end checks come first, one character at a time, so that
  // nothing past the terminator is read.
  for (std::size_t i = 2;; i += kBlock) {
    const std::size_t end = FindTerminator(s, i);
    if (end < i + kBlock) return end <= kVectorWord ? WordInOneVector(s, end) : Pin(s, i, end);
    if (!BlockIsClean(s, i)) {
      if (const std::int64_t position = Pin(s, i, end)) return position;
    }
  }
}

std::int64_t ErrWord(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (n < 2) return ShortWord(s, n);
  if (n <= kVectorWord) return WordInOneVector(s, n);
  if (Breaks(s[1], s[0], kK)) return 2;
  return Scan(s, 2, n);
}

namespace {

// The first offence in a piece s[0, n), n > 0, that follows the word's
// first characters, as a position in the whole word; or 0. The piece's
// first two characters are tested as the tail of the characters before
// them, the rest in the piece itself.
std::int64_t FirstOffenceGoingOn(const ErrWordState& word, const unsigned char* s, std::size_t n) {
  const unsigned char joint[] = {word.before_last, word.last, s[0], n > 1 ? s[1] : s[0]};
  const auto before = static_cast<std::int64_t>(word.length);
  if (const std::int64_t position = Pin(joint, 2, 2 + (n > 1 ? 2 : 1)))
    return before + position - 2;
  if (n <= 2) return 0;
  const std::int64_t position = Scan(s, 2, n);
  return position == 0 ? 0 : before + position;
}

}  // namespace

std::int64_t ErrWord(ErrWordState& word, std::string_view piece) {
  const auto* s = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  if (word.error == 0 && n > 0) {
    // A first piece of two characters or more is tested as a word of its
    // own; a first character alone waits for the next, which is tested
    // with "K" two before it, as in the counted form.
    const bool first = word.length == 0;
    if (first) {
      word.error = n > 1 ? ErrWord(piece) : 0;
    } else {
      word.error = FirstOffenceGoingOn(word, s, n);
    }
    word.before_last = n > 1 ? s[n - 2] : first ? kK : word.last;
    word.last = s[n - 1];
    word.length += n;
  }
  if (word.error != 0) return word.error;
  return word.length == 1 ? ShortWord(&word.last, 1) : 0;
}

std::int64_t ErrWordReadingAhead(std::string_view text) {
  const std::size_t n = text.size();
  // One load, the same for every length, where the counted form must stay
  // inside the word.
  if (n >= 2 && n <= kVectorWord) {
    return WordReadAhead(reinterpret_cast<const unsigned char*>(text.data()), n);
  }
  return ErrWord(text);
}
