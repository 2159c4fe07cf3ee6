#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rule/err_word.h"

namespace {

// The rule as its definition states it, independent of the implementation.
std::int64_t BruteForce(std::string_view w) {
  if (w.size() == 1) return w[0] == 'K' ? 1 : 0;
  for (std::size_t j = 1; j < w.size(); ++j) {
    const bool pair_breaks = w[j] == w[j - 1] || (w[j - 1] == 'A' && w[j] != 'K');
    const bool triple_breaks =
        j >= 2 && w[j] != 'K' && w[j - 1] != 'K' && w[j - 2] != 'K';
    if (pair_breaks || triple_breaks) return static_cast<std::int64_t>(j) + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string word(reinterpret_cast<const char*>(data), size);
  const std::int64_t counted = ErrWord(std::string_view(word));
  if (counted != BruteForce(word)) std::abort();
  const std::string_view before_nul(word.c_str());
  const std::int64_t terminated = ErrWord(word.c_str());
  if (terminated != BruteForce(before_nul)) std::abort();
  if (before_nul.size() == word.size() && terminated != counted) std::abort();
  return 0;
}
