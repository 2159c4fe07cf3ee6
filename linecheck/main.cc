/*
 * Answers the first line of standard input with its error position, or reports the failure and
 * exits with 1. The reading and the writing hand their failures back as codes, and main alone
 * turns these into reports. The line's memory is released before a report or the answer is
 * written.
 */
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bytes/byte_buffer.h"
#include "linecheck/failure_report.h"
#include "linecheck/first_line.h"
#include "platform/console.h"
#include "platform/console_input.h"
#include "rule/err_word.h"

namespace {

LineReading ReadStandardInput(ByteBuffer& line) {
  console::StandardInput input{console::GetStdHandle(console::StdHandle::kInput)};
  if (input.handle == console::kInvalidHandle) {
    // This code has no text of its own, so the report reads "I/O error 104".
    return {LineReading::Failure::kRead, in_out_code::kNoInputHandle};
  }
  return ReadFirstLine(input, line);
}

// Writes the answer line whatever the kind of output, so that no failed
// write goes unreported; 0, or the output's failure code.
std::uint32_t WriteAnswer(std::int64_t position) {
  char answer[32];
  // The two bytes held back are for CR LF; a 64-bit number needs at most 20 characters, sign
  // included.
  char* end = std::to_chars(answer, answer + sizeof answer - 2, position).ptr;
  *end++ = '\r';
  *end++ = '\n';
  const console::Handle output = console::GetStdHandle(console::StdHandle::kOutput);
  if (output == console::kInvalidHandle || !console::FileTypeIsKnown(output)) {
    return in_out_code::kNoOutputHandle;
  }
  if (!console::WriteFile(output, answer, static_cast<std::size_t>(end - answer))) {
    // Fetched at once, since a later console call that fails would replace the number.
    return console::GetLastError();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* const program = argc > 0 ? argv[0] : "linecheck";
  // Must come before the first write: otherwise a reader that has gone would end the process by
  // signal, before the failed write could be reported.
  console::IgnoreBrokenPipeSignal();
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
  const std::int64_t position = reading.position;
  Release(line);
  if (const std::uint32_t code = WriteAnswer(position)) {
    WriteReport(kInOutError, InOutFailureText(code, scratch), kAtOutputCheck, program);
    return 1;
  }
  return 0;
}
