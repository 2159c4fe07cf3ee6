#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

  // Standard error may share standard input's file.
  console::ReleaseStdInput();
  const console::Handle error = console::GetStdHandle(console::StdHandle::kError);
  if (error != console::kInvalidHandle) {
    console::WriteFile(error, report.text, report.size);
    console::WriteFile(error, "\r\n", 2);
  }
  std::exit(1);
}

[[noreturn]] void FailInOut(std::uint32_t code, std::uint32_t location) {
  char scratch[32];
  Fail("EInOutError", FailureText(code, scratch, sizeof scratch), location);
}

void AppendOrFail(ByteBuffer& line, const char* bytes, std::size_t count) {
  if (!Append(line, bytes, count)) Fail("EOutOfMemory", "Out of memory", kAtAllocation);
}

// The first LF, CR or SUB in [p, end), or `end`.
const char* FindStop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i sub = _mm_set1_epi8(kSub);
  for (; end - p >= 16; p += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, lf), _mm_cmpeq_epi8(c, cr)),
                                       _mm_cmpeq_epi8(c, sub));
    if (const int found = _mm_movemask_epi8(stops)) {
      return p + __builtin_ctz(static_cast<unsigned>(found));
    }
  }
#endif
  while (p < end && *p != kLf && *p != kCr && *p != kSub) ++p;
  return p;
}

// Reads the first line of standard input into `line`; returns the failure
// code of the last failed read, or kNoFailure.
std::uint32_t ReadLine(ByteBuffer& line) {
  const console::Handle input = console::GetStdHandle(console::StdHandle::kInput);
  if (input == console::kInvalidHandle) return kNoInputHandle;
  char spare[kBufferSize];
  bool after_cr = false;
  for (;;) {
    // Each read lands right after the line read so far; the spare buffer
    // takes it when the line has no room left.
    char* const buffer = Reserve(line, kBufferSize) ? line.data + line.size : spare;
    std::size_t got = 0;
    if (!console::ReadFile(input, buffer, kBufferSize, &got)) {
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
      const char* stop = FindStop(p, end);
      if (buffer == spare) {
        AppendOrFail(line, p, static_cast<std::size_t>(stop - p));
      } else {
        // In place; after a dropped CR what follows moves back.
        if (p != line.data + line.size) {
          std::memmove(line.data + line.size, p, static_cast<std::size_t>(stop - p));
        }
        line.size += static_cast<std::size_t>(stop - p);
      }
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
  const std::uint32_t input_failure = ReadLine(line);
  // Nothing more is read; standard output may share standard input's file.
  console::ReleaseStdInput();
  if (input_failure != kNoFailure) {
    FailInOut(input_failure, kAtInputCheck);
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
  return 0;
}
