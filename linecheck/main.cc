#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/byte_buffer.h"
#include "platform/console.h"
#include "rule/err_word.h"

namespace {

constexpr std::size_t kBufferSize = 128;
constexpr char kLf = '\n';
constexpr char kCr = '\r';
constexpr char kSub = '\x1a';

constexpr std::uint32_t kNoFailure = 0;
constexpr std::uint32_t kNoInputHandle = 104;
constexpr std::uint32_t kNoOutputHandle = 105;

// Where a failure was detected, as the report shows it.
constexpr std::uint32_t kAtInputCheck = 0x00401A10;
constexpr std::uint32_t kAtOutputCheck = 0x00401B20;
constexpr std::uint32_t kAtAllocation = 0x00401C30;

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

void Add(std::string_view piece) {
  const std::size_t room = sizeof report.text - 1 - report.size;
  const std::size_t n = piece.size() < room ? piece.size() : room;
  std::memcpy(report.text + report.size, piece.data(), n);
  report.size += n;
  report.text[report.size] = '\0';
}

[[noreturn]] void Fail(std::string_view kind, const char* failure_text,
                       std::uint32_t location) {
  static char module_path[4096];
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
  console::ReleaseStdInput();
  std::exit(1);
}

[[noreturn]] void FailInOut(std::uint32_t code, std::uint32_t location) {
  char scratch[32];
  Fail("EInOutError", FailureText(code, scratch, sizeof scratch), location);
}

void AppendOrFail(ByteBuffer& line, const char* bytes, std::size_t count) {
  if (!Append(line, bytes, count)) Fail("EOutOfMemory", "Out of memory", kAtAllocation);
}

// Reads the first line of standard input into `line`; returns the failure
// code of the last failed read, or kNoFailure.
std::uint32_t ReadLine(ByteBuffer& line) {
  const console::Handle input = console::GetStdHandle(console::StdHandle::kInput);
  if (input == console::kInvalidHandle) return kNoInputHandle;
  char buffer[kBufferSize];
  bool after_cr = false;
  for (;;) {
    std::size_t got = 0;
    if (!console::ReadFile(input, buffer, sizeof buffer, &got)) {
      const std::uint32_t code = console::GetLastError();
      return code == console::kErrorBrokenPipe ? kNoFailure : code;
    }
    if (got == 0) return kNoFailure;
    const char* p = buffer;
    const char* const end = buffer + got;
    if (after_cr) {
      after_cr = false;
      if (*p == kLf) return kNoFailure;
    }
    while (p < end) {
      const char* stop = p;
      while (stop < end && *stop != kLf && *stop != kCr && *stop != kSub) ++stop;
      AppendOrFail(line, p, static_cast<std::size_t>(stop - p));
      if (stop == end) break;
      if (*stop != kCr) return kNoFailure;
      // A CR ends the line only before an LF; alone it is dropped.
      p = stop + 1;
      if (p == end) {
        after_cr = true;
      } else if (*p == kLf) {
        return kNoFailure;
      }
    }
  }
}

}  // namespace

int main() {
  ByteBuffer line;
  if (const std::uint32_t failure = ReadLine(line); failure != kNoFailure) {
    FailInOut(failure, kAtInputCheck);
  }
  const std::int64_t position = ErrWord(std::string_view(line.data, line.size));
  Release(line);

  char answer[kBufferSize];
  char* answer_end = std::to_chars(answer, answer + sizeof answer - 2, position).ptr;
  *answer_end++ = kCr;
  *answer_end++ = kLf;

  // The answer is written before the output check whatever the kind of
  // output, so that no failed write can go unreported.
  std::uint32_t output_failure = kNoFailure;
  const console::Handle output = console::GetStdHandle(console::StdHandle::kOutput);
  if (output == console::kInvalidHandle ||
      console::GetFileType(output) == console::FileType::kUnknown) {
    output_failure = kNoOutputHandle;
  } else if (!console::WriteFile(output, answer,
                                 static_cast<std::size_t>(answer_end - answer))) {
    output_failure = console::GetLastError();
  }
  if (output_failure != kNoFailure) FailInOut(output_failure, kAtOutputCheck);

  console::ReleaseStdInput();
  return 0;
}
