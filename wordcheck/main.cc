#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/byte_buffer.h"
#include "platform/console.h"
#include "rule/err_word.h"

namespace {

constexpr std::size_t kReadSize = 64 * 1024;

// Exactly these six bytes are white space, whatever the locale.
bool IsWhiteSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The index of the first byte that is (or, with `white` false, is not)
// white space, or `count`.
std::size_t FindFirst(const char* bytes, std::size_t count, bool white) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i span = _mm_set1_epi8('\r' - '\t');
  const int wanted = white ? 0 : 0xFFFF;
  for (; count - i >= 16; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i from_tab = _mm_sub_epi8(c, tab);
    const __m128i is_white = _mm_or_si128(
        _mm_cmpeq_epi8(c, space), _mm_cmpeq_epi8(_mm_min_epu8(from_tab, span), from_tab));
    const int found = _mm_movemask_epi8(is_white) ^ wanted;
    if (found != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(found)));
  }
#endif
  for (; i < count; ++i) {
    if (IsWhiteSpace(static_cast<unsigned char>(bytes[i])) == white) return i;
  }
  return count;
}

int Complain(ByteBuffer& buf, const char* what, int errno_value) {
  Release(buf);
  const char* reason = errno_value != 0 ? std::strerror(errno_value) : nullptr;
  char message[512] = "wordcheck: ";
  std::strncat(message, what, 100);
  if (reason != nullptr) {
    std::strncat(message, ": ", 3);
    std::strncat(message, reason, 300);
  }
  std::strncat(message, "\n", 2);
  console::WriteTextError(message, std::strlen(message));
  return 1;
}

}  // namespace

int main() {
  // The word read so far, then its terminator.
  ByteBuffer buf;
  bool in_word = false;
  for (;;) {
    if (!Reserve(buf, kReadSize + 1)) return Complain(buf, "memory exhausted", 0);
    char* chunk = buf.data + buf.size;
    const std::ptrdiff_t got = console::ReadTextInput(chunk, kReadSize);
    if (got < 0) return Complain(buf, "read error", errno);
    if (got == 0) break;
    const auto count = static_cast<std::size_t>(got);
    std::size_t start = 0;
    if (!in_word) {
      start = FindFirst(chunk, count, false);
      if (start == count) continue;
      in_word = true;
    }
    const std::size_t end = start + FindFirst(chunk + start, count - start, true);
    if (start > 0) std::memmove(chunk, chunk + start, end - start);
    buf.size += end - start;
    if (end < count) {
      console::UnreadTextInput(count - end);
      break;
    }
  }
  buf.data[buf.size] = '\0';
  const std::int64_t position = ErrWord(buf.data);
  Release(buf);

  char line[24];
  char* line_end = std::to_chars(line, line + sizeof line - 1, position).ptr;
  *line_end++ = '\n';
  if (!console::WriteTextOutput(line, static_cast<std::size_t>(line_end - line))) {
    return Complain(buf, "write error", errno);
  }
  return 0;
}
