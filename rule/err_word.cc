#include "rule/err_word.h"

#include <cstddef>

namespace {

constexpr unsigned char kK = 'K';
constexpr unsigned char kA = 'A';

// The single definition of the rule. `AtEnd(i)` is the end check: it is asked
// only for indices whose predecessors are all inside the word, so a
// terminated word is never read past its terminator.
template <typename AtEnd>
std::int64_t Scan(const unsigned char* s, AtEnd at_end) {
  if (at_end(0)) return 0;
  if (at_end(1)) return s[0] == kK ? 1 : 0;
  for (std::size_t i = 1; !at_end(i); ++i) {
    const bool repeat = s[i] == s[i - 1];
    const bool after_a = s[i] != kK && s[i - 1] == kA;
    const bool three_without_k =
        i >= 2 && s[i] != kK && s[i - 1] != kK && s[i - 2] != kK;
    if (repeat || after_a || three_without_k) {
      return static_cast<std::int64_t>(i) + 1;
    }
  }
  return 0;
}

}  // namespace

std::int64_t ErrWord(const char* s) {
  const auto* word = reinterpret_cast<const unsigned char*>(s);
  return Scan(word, [word](std::size_t i) { return word[i] == 0; });
}

std::int64_t ErrWord(std::string_view s) {
  const auto* word = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  return Scan(word, [n](std::size_t i) { return i >= n; });
}
