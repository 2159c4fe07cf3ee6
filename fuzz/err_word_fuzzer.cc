#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <wordcheck/err_word.h>

#include "rule/err_word.h"
#include "tests/words.h"

namespace {

// Both forms of both interfaces against the definition for `word`, placed
// `alignment` bytes into a fresh allocation that ends right after its
// terminator.
void Check(std::string_view word, std::size_t alignment) {
  char* storage = static_cast<char*>(std::malloc(alignment + word.size() + 1));
  char* at = storage + alignment;
  if (!word.empty()) std::memcpy(at, word.data(), word.size());
  at[word.size()] = '\0';
  const std::string_view counted(at, word.size());
  const std::string_view before_nul(at);
  const std::int64_t from_counted = ErrWord(counted);
  const std::int64_t from_terminated = ErrWord(at);
  if (from_counted != ErrWordByDefinition(counted)) std::abort();
  if (from_terminated != ErrWordByDefinition(before_nul)) std::abort();
  if (before_nul.size() == word.size() && from_terminated != from_counted) std::abort();
  if (wordcheck_err_word_n(at, word.size()) != from_counted) std::abort();
  if (wordcheck_err_word(at) != from_terminated) std::abort();
  // Read ahead past the word, into characters that must take no part.
  const std::string ahead = std::string(word) + std::string(kReadAhead, 'A');
  if (ErrWordReadingAhead(std::string_view(ahead).substr(0, word.size())) != from_counted) {
    std::abort();
  }
  std::free(storage);
}

// The form that goes on from the last piece, after every piece of `word`,
// against the counted form of what it was given so far. Each byte of
// `sizes` in turn is the size of the next piece, and each piece is in an
// allocation of its own; once every size has been used, the rest is one
// piece.
void CheckInPieces(std::string_view word, std::string_view sizes) {
  ErrWordState state;
  std::size_t from = 0;
  for (std::size_t k = 0;; ++k) {
    const std::size_t rest = word.size() - from;
    const std::size_t size =
        k < sizes.size() ? std::min<std::size_t>(rest, static_cast<unsigned char>(sizes[k])) : rest;
    char* piece = static_cast<char*>(std::malloc(size));
    if (size != 0) std::memcpy(piece, word.data() + from, size);
    const std::int64_t answer = ErrWord(state, std::string_view(piece, size));
    std::free(piece);
    from += size;
    if (answer != ErrWord(word.substr(0, from))) std::abort();
    if (k >= sizes.size()) return;
  }
}

// Repeats of it obey the rule, with K, A and other characters in every
// phase, so an input appended to a prefix of them lands deep in a word.
constexpr std::string_view kObeyingUnit = "KBCKAKDEK\xCBG";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Check(input, 0);
  CheckInPieces(input, input);
  // Two leading bytes choose an alignment and an obeying prefix of up to
  // 1023 characters for the rest of the input.
  if (size >= 2) {
    const std::size_t alignment = data[0] % 64;
    const std::size_t prefix_size = static_cast<std::size_t>(data[0] >> 6) << 8 | data[1];
    std::string word;
    while (word.size() < prefix_size) word += kObeyingUnit;
    word.resize(prefix_size);
    word += input.substr(2);
    Check(word, alignment);
    CheckInPieces(word, input);
  }
  return 0;
}
