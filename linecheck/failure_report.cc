/*
 * Builds the report in one static buffer that Add appends to, then sends it to standard error.
 * WriteReport finds the program's path, has FormatReport refill the buffer from its start, and
 * converts the text in place. InOutFailureText comes before that, turning a code into the failure
 * text. As the buffer is shared, two reports cannot be built at the same time.
 */
#include "linecheck/failure_report.h"

#include <charconv>
#include <cstddef>
#include <cstring>

#include "platform/console.h"

namespace {

// Fixed storage, as the header says. Filled only when a report is written:
// a run that succeeds must not pay for asking the system its path.
struct Report {
  char text[4096 + 512];
  std::size_t size;
};
Report report;
char program_path[4096];

// Cuts a piece that does not fit instead of running past the buffer. One byte stays reserved for
// the NUL, which the conversion in WriteReport needs to find the end.
void Add(std::string_view piece) {
  const std::size_t room = sizeof report.text - 1 - report.size;
  const std::size_t n = piece.size() < room ? piece.size() : room;
  std::memcpy(report.text + report.size, piece.data(), n);
  report.size += n;
  report.text[report.size] = '\0';
}

}  // namespace

std::string_view InOutFailureText(std::uint32_t code, FailureTextScratch& scratch) {
  using namespace in_out_code;
  switch (code) {
    case kFileNotFound: return "File not found";
    case kInvalidFilename: return "Invalid filename";
    case kTooManyOpenFiles: return "Too many open files";
    case kFileAccessDenied: return "File access denied";
    case kReadBeyondEndOfFile: return "Read beyond end of file";
    case kDiskFull: return "Disk full";
    case kInvalidNumericInput: return "Invalid numeric input";
    default: break;
  }
  constexpr std::string_view kPrefix = "I/O error ";
  // The prefix takes 10 characters and the largest code 10 digits, so 20 of the 24 are used at
  // most and to_chars cannot run out of room.
  std::memcpy(scratch, kPrefix.data(), kPrefix.size());
  const char* const end = std::to_chars(scratch + kPrefix.size(), std::end(scratch), code).ptr;
  return {scratch, static_cast<std::size_t>(end - scratch)};
}

std::string_view FormatReport(std::string_view kind, std::string_view failure_text,
                              std::uint32_t location, const char* path) {
  char hex[8];
  for (int digit = 0; digit < 8; ++digit) {
    // The highest four bits come first: for 0x00401A10, digit 2 shifts by 20 and gives '4'.
    hex[digit] = "0123456789ABCDEF"[(location >> (28 - 4 * digit)) & 0xF];
  }
  report.size = 0;
  Add("Exception ");
  Add(kind);
  Add(" in module ");
  Add(console::BaseName(path));
  Add(" at ");
  Add({hex, sizeof hex});
  Add(".\r\n");
  Add(failure_text);
  // A text that brings its own full stop does not get a second one.
  if (!failure_text.empty() && failure_text.back() != '.') Add(".");
  Add("\r\n");
  return {report.text, report.size};
}

void WriteReport(std::string_view kind, std::string_view failure_text, std::uint32_t location,
                 const char* fallback_path) {
  const char* path = program_path;
  if (console::GetModuleFileNameA(program_path, sizeof program_path) == 0) path = fallback_path;
  FormatReport(kind, failure_text, location, path);
  console::CharToOemA(report.text, report.text);
  const console::Handle error = console::GetStdHandle(console::StdHandle::kError);
  if (error != console::kInvalidHandle) {
    console::WriteFile(error, report.text, report.size);
    console::WriteFile(error, "\r\n", 2);
  }
}
