#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "bytes/byte_buffer.h"
#include "linecheck/first_line.h"
#include "platform/console.h"
#include "rule/err_word.h"

namespace {

constexpr std::uint32_t kNoFailure = 0;
constexpr std::uint32_t kNoInputHandle = 104;
constexpr std::uint32_t kNoOutputHandle = 105;

// Where a failure was detected, as the report shows it.
constexpr std::uint32_t kAtInputCheck = 0x00401A10;
constexpr std::uint32_t kAtOutputCheck = 0x00401B20;
constexpr std::uint32_t kAtAllocation = 0x00401C30;

struct StandardInput {
  console::Handle handle;
  bool Read(char* into, std::size_t size, std::size_t* got) {
    return console::ReadFile(handle, into, size, got);
  }
  std::uint32_t LastError() { return console::GetLastError(); }
  std::size_t Peek(char* into, std::size_t size) { return console::PeekStdInput(into, size); }
};

const char* FailureText(std::uint32_t code, char* scratch, std::size_t size) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: break;
  }
  constexpr std::string_view kPrefix = "I/O error ";
  std::memcpy(scratch, kPrefix.data(), kPrefix.size());
  *std::to_chars(scratch + kPrefix.size(), scratch + size - 1, code).ptr = '\0';
  return scratch;
}

// Fixed storage: the report must be written even when memory has run out.
struct Report {
  char text[4096 + 512];
  std::size_t size;
};
Report report;
char module_path[4096];

void Add(std::string_view piece) {
  const std::size_t room = sizeof report.text - 1 - report.size;
  const std::size_t n = piece.size() < room ? piece.size() : room;
  std::memcpy(report.text + report.size, piece.data(), n);
  report.size += n;
  report.text[report.size] = '\0';
}

// Writes the failure report to standard error; the exit status then is 1.
int Fail(std::string_view kind, const char* failure_text, std::uint32_t location) {
  console::GetModuleFileNameA(module_path, sizeof module_path);
  char hex[9];
  for (int digit = 0; digit < 8; ++digit) {
    hex[digit] = "0123456789ABCDEF"[(location >> (28 - 4 * digit)) & 0xF];
  }
  hex[8] = '\0';

  const std::string_view failure(failure_text);
  report.size = 0;
  Add("Exception ");
  Add(kind);
  Add(" in module ");
  Add(console::BaseName(module_path));
  Add(" at ");
  Add(hex);
  Add(".\r\n");
  Add(failure);
  if (!failure.empty() && failure.back() != '.') Add(".");
  Add("\r\n");
  console::CharToOemA(report.text, report.text);

  const console::Handle error = console::GetStdHandle(console::StdHandle::kError);
  if (error != console::kInvalidHandle) {
    console::WriteFile(error, report.text, report.size);
    console::WriteFile(error, "\r\n", 2);
  }
  return 1;
}

int FailInOut(std::uint32_t code, std::uint32_t location) {
  char scratch[32];
  return Fail("EInOutError", FailureText(code, scratch, sizeof scratch), location);
}

// Reads the first line of standard input; what fails there is for the
// input check.
LineReading ReadLine(ByteBuffer& line) {
  StandardInput input{console::GetStdHandle(console::StdHandle::kInput)};
  if (input.handle == console::kInvalidHandle) {
    return {LineReading::Failure::kRead, kNoInputHandle};
  }
  LineReading reading = ReadFirstLine(input, line);
  // Nothing more is read, and standard output or error may share standard
  // input's file: what was read ahead goes back now, and a failure to do so
  // is the last failure of the input.
  if (!console::ReleaseStdInput() && reading.failure != LineReading::Failure::kMemory) {
    reading = {LineReading::Failure::kRead, console::GetLastError()};
  }
  return reading;
}

}  // namespace

int main() {
  ByteBuffer line;
  const LineReading reading = ReadLine(line);
  if (reading.failure != LineReading::Failure::kNone) Release(line);
  switch (reading.failure) {
    case LineReading::Failure::kMemory: return Fail("EOutOfMemory", "Out of memory", kAtAllocation);
    case LineReading::Failure::kRead: return FailInOut(reading.code, kAtInputCheck);
    case LineReading::Failure::kNone: break;
  }
  const std::int64_t position = ErrWord(std::string_view(line.data, line.size));
  Release(line);

  char answer[32];
  char* answer_end = std::to_chars(answer, answer + sizeof answer - 2, position).ptr;
  *answer_end++ = '\r';
  *answer_end++ = '\n';

  // The answer is written before the output check whatever the kind of
  // output, so that no failed write can go unreported.
  std::uint32_t output_failure = kNoFailure;
  const console::Handle output = console::GetStdHandle(console::StdHandle::kOutput);
  if (output == console::kInvalidHandle ||
      console::GetFileType(output) == console::FileType::kUnknown) {
    output_failure = kNoOutputHandle;
  } else if (!console::WriteFile(output, answer, static_cast<std::size_t>(answer_end - answer))) {
    output_failure = console::GetLastError();
  }
  if (output_failure != kNoFailure) return FailInOut(output_failure, kAtOutputCheck);
  return 0;
}
