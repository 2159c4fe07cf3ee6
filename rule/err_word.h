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
