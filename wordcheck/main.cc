#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "bytes/byte_buffer.h"
#include "platform/std_input.h"
#include "platform/text_streams.h"
#include "rule/err_word.h"
#include "wordcheck/first_word.h"

namespace {

// Standard input as the C runtime's text stream; its error numbers are
// errno values.
struct StandardInput {
  std_input::Kind Kind() { return std_input::Probe(); }
  std_input::Result Read(char* into, std::size_t size) {
    const std::ptrdiff_t n = text_streams::ReadTextInput(into, size);
    if (n < 0) return std_input::Failed(static_cast<std::uint32_t>(errno));
    return {static_cast<std::size_t>(n)};
  }
  std::size_t Peek(char* into, std::size_t size) { return std_input::Peek(into, size); }
  std_input::Result GiveBack(std::size_t count) {
    if (!text_streams::UnreadTextInput(count)) {
      return std_input::Failed(static_cast<std::uint32_t>(errno));
    }
    return {count};
  }
};

// "wordcheck: WHAT", then ": " and the reason when there is one.
int Complain(const char* what, int errno_value) {
  char message[512] = "wordcheck: ";
  std::strncat(message, what, 100);
  if (errno_value != 0) {
    std::strncat(message, ": ", 3);
    std::strncat(message, std::strerror(errno_value), 300);
  }
  std::strncat(message, "\n", 2);
  text_streams::WriteTextError(message, std::strlen(message));
  return 1;
}

}  // namespace

int main() {
  // The word read, then its terminator.
  ByteBuffer buf;
  StandardInput input;
  const WordReading reading = ReadFirstWord(input, buf);
  using Failure = WordReading::Failure;
  if (reading.failure != Failure::kNone) Release(buf);
  switch (reading.failure) {
    case Failure::kRead: return Complain("read error", static_cast<int>(reading.error));
    case Failure::kGiveBack: return Complain("seek error", static_cast<int>(reading.error));
    case Failure::kMemory: return Complain("memory exhausted", 0);
    case Failure::kNone: break;
  }
  const std::int64_t position = ErrWord(buf.data);
  Release(buf);

  char line[24];
  char* line_end = std::to_chars(line, line + sizeof line - 1, position).ptr;
  *line_end++ = '\n';
  if (!text_streams::WriteTextOutput(line, static_cast<std::size_t>(line_end - line))) {
    return Complain("write error", errno);
  }
  return 0;
}
