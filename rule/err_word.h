#pragma once

#include <cstdint>
#include <string_view>

// Returns 0 when the word obeys the rule, otherwise the 1-based position of
// the first character that breaks it.
//
// The terminated form ends the word at the first NUL and never reads past it;
// the counted form treats every character of `s`, NUL included, as part of
// the word. For words without NUL both forms agree.
std::int64_t ErrWord(const char* s);
std::int64_t ErrWord(std::string_view s);

// The counted form for a word that the caller holds in a larger block, of
// which kReadAhead characters from the start of the word may be read, past
// its end too: a short word is then checked with one load, and what lies
// past its end takes no part in the answer.
inline constexpr std::size_t kReadAhead = 16;
std::int64_t ErrWordReadingAhead(std::string_view s);

// The rule over a word that arrives in pieces, in order, without keeping it:
// the state holds the two characters the tests look back to and the number
// of characters taken, 64-bit on every build. Each call takes the next
// piece, which may be empty, and returns the answer for all the pieces so
// far, as the counted form would give it for them joined. Once an offence
// is found, later pieces change nothing and are not read.
struct ErrWordState {
  std::uint64_t length = 0;  // characters of the pieces taken until an offence
  std::int64_t error = 0;    // the first offence's position, once found
  unsigned char last = 0;
  unsigned char before_last = 0;
};
std::int64_t ErrWord(ErrWordState& word, std::string_view piece);
