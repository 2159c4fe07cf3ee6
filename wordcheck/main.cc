#include <cerrno>
#include <charconv>
#include <cstdint>

#include "bytes/byte_buffer.h"
#include "messages/complain.h"
#include "platform/std_input.h"
#include "platform/text_streams.h"
#include "rule/err_word.h"
#include "wordcheck/first_word.h"

namespace {

// Standard input as the C runtime's text stream; its error numbers are
// errno values.
struct StandardInput {
  std_input::Handle handle;
  std_input::Kind Kind() { return std_input::Probe(handle); }
  std_input::Result Read(char* into, std::size_t size) {
    const std::ptrdiff_t n = text_streams::ReadTextInput(into, size);
    if (n < 0) return std_input::Failed(static_cast<std::uint32_t>(errno));
    return {static_cast<std::size_t>(n)};
  }
  std_input::Result GiveBack(std::size_t count) {
    if (!text_streams::UnreadTextInput(count)) {
      return std_input::Failed(static_cast<std::uint32_t>(errno));
    }
    return {count};
  }
};

constexpr const char* kProgram = "wordcheck";

}  // namespace

int main() {
  // The word read, then its terminator.
  ByteBuffer buf;
  StandardInput input{text_streams::InputHandle()};
  const WordReading reading = ReadFirstWord(input, buf);
  using Failure = WordReading::Failure;
  if (reading.failure != Failure::kNone) Release(buf);
  switch (reading.failure) {
    case Failure::kRead: return Complain(kProgram, "read error", static_cast<int>(reading.error));
    case Failure::kGiveBack:
      return Complain(kProgram, "seek error", static_cast<int>(reading.error));
    case Failure::kMemory: return Complain(kProgram, "memory exhausted", 0);
    case Failure::kNone: break;
  }
  const std::int64_t position = ErrWord(buf.data);
  Release(buf);

  char line[24];
  char* line_end = std::to_chars(line, line + sizeof line - 1, position).ptr;
  *line_end++ = '\n';
  if (!text_streams::WriteTextOutput(line, static_cast<std::size_t>(line_end - line))) {
    return EndAfterFailedWrite(kProgram, errno);
  }
  return 0;
}
