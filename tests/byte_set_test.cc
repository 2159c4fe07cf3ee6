#include "bytes/byte_set.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each set against its plain definition, in both its forms.
template <class Set>
void ExpectSet(bool (*defined)(unsigned char)) {
  for (int value = 0; value < 256; ++value) {
    const auto c = static_cast<unsigned char>(value);
    ASSERT_EQ(Set::Has(c), defined(c)) << "byte " << value;
#if WORDCHECK_SSE2
    const int mask = _mm_movemask_epi8(Set::Has(_mm_set1_epi8(static_cast<char>(c))));
    ASSERT_EQ(mask, defined(c) ? 0xFFFF : 0) << "byte " << value << " in 16 lanes";
#endif
  }
}

bool IsWhiteSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsWordCharacter(unsigned char c) { return !IsWhiteSpace(c); }
bool IsLineStop(unsigned char c) { return c == '\n' || c == '\r' || c == 0x1A; }
bool IsLineEnd(unsigned char c) { return c == '\n' || c == 0x1A; }

TEST(ByteSet, EachSetHoldsExactlyItsBytesInBothForms) {
  ExpectSet<bytes::WhiteSpace>(IsWhiteSpace);
  ExpectSet<bytes::WordCharacter>(IsWordCharacter);
  ExpectSet<bytes::LineStop>(IsLineStop);
  ExpectSet<bytes::LineEnd>(IsLineEnd);
}

// The first byte of a set found at every position of runs of every length
// around the 16-byte steps, and `end` when there is none.
TEST(ByteSet, FindFirstFindsTheFirstByteWhereverItStands) {
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::string bytes(length, 'K');
      if (at < length) bytes[at] = '\r';
      if (at + 1 < length) bytes[at + 1] = '\n';  // a later member changes nothing
      const char* begin = bytes.data();
      EXPECT_EQ(bytes::FindFirst<bytes::LineStop>(begin, begin + length) - begin,
                static_cast<std::ptrdiff_t>(at))
          << "length " << length << ", at " << at;
      std::string blanks(length, ' ');
      if (at < length) blanks[at] = '\0';
      EXPECT_EQ(bytes::FindFirst<bytes::WordCharacter>(blanks.data(), blanks.data() + length) -
                    blanks.data(),
                static_cast<std::ptrdiff_t>(at))
          << "length " << length << ", at " << at;
    }
  }
}

}  // namespace
