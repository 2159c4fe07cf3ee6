#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bytes/byte_buffer.h"
#include "linecheck/failure_report.h"
#include "linecheck/first_line.h"
#include "platform/console.h"
#include "platform/std_input.h"
#include "rule/err_word.h"

namespace {

constexpr std::uint32_t kNoInputHandle = 104;
constexpr std::uint32_t kNoOutputHandle = 105;

// Standard input as the console's handle; its error numbers are the
// console's.
struct StandardInput {
  console::Handle handle;
  std_input::Kind Kind() { return std_input::Probe(); }
  std_input::Result Read(char* into, std::size_t size) {
    std::size_t got = 0;
    if (!console::ReadFile(handle, into, size, &got)) {
      return std_input::Failed(console::GetLastError());
    }
    return {got};
  }
  std::size_t Peek(char* into, std::size_t size) { return std_input::Peek(into, size); }
  std_input::Result GiveBack(std::size_t count) {
    if (!console::MoveFilePointerBack(handle, count)) {
      return std_input::Failed(console::GetLastError());
    }
    return {count};
  }
};

LineReading ReadStandardInput(ByteBuffer& line) {
  StandardInput input{console::GetStdHandle(console::StdHandle::kInput)};
  if (input.handle == console::kInvalidHandle) {
    return {LineReading::Failure::kRead, kNoInputHandle};
  }
  return ReadFirstLine(input, line);
}

// Writes the answer line whatever the kind of output, so that no failed
// write goes unreported; 0, or the output's failure code.
std::uint32_t WriteAnswer(std::int64_t position) {
  char answer[32];
  char* end = std::to_chars(answer, answer + sizeof answer - 2, position).ptr;
  *end++ = '\r';
  *end++ = '\n';
  const console::Handle output = console::GetStdHandle(console::StdHandle::kOutput);
  if (output == console::kInvalidHandle || !console::FileTypeIsKnown(output)) {
    return kNoOutputHandle;
  }
  if (!console::WriteFile(output, answer, static_cast<std::size_t>(end - answer))) {
    return console::GetLastError();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* const program = argc > 0 ? argv[0] : "linecheck";
  FailureTextScratch scratch;
  ByteBuffer line;
  const LineReading reading = ReadStandardInput(line);
  switch (reading.failure) {
    case LineReading::Failure::kMemory:
      Release(line);
      WriteReport(kOutOfMemory, "Out of memory", kAtAllocation, program);
      return 1;
    case LineReading::Failure::kRead:
      Release(line);
      WriteReport(kInOutError, InOutFailureText(reading.code, scratch), kAtInputCheck, program);
      return 1;
    case LineReading::Failure::kNone: break;
  }
  const std::int64_t position = ErrWord(std::string_view(line.data, line.size));
  Release(line);
  if (const std::uint32_t code = WriteAnswer(position)) {
    WriteReport(kInOutError, InOutFailureText(code, scratch), kAtOutputCheck, program);
    return 1;
  }
  return 0;
}
