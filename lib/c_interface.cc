#include <wordcheck/err_word.h>

#include <string_view>

#include "rule/err_word.h"

std::int64_t wordcheck_err_word(const char* s) { return ErrWord(s); }

// An empty view of a null pointer is valid, and ErrWord reads nothing of it.
std::int64_t wordcheck_err_word_n(const char* s, std::size_t n) {
  return ErrWord(std::string_view(s, n));
}

const char* wordcheck_version(void) { return WORDCHECK_VERSION; }
