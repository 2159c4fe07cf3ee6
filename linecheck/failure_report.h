#pragma once

#include <cstdint>
#include <string_view>

// The report that ends a failed run of linecheck, on standard error:
//
//   Exception <kind> in module <program file> at <location>.
//   <failure text>.
//   <an empty line>
//
// with CR LF line ends, the location in eight hexadecimal digits. It is
// built in fixed storage: it must be written even when memory has run out.

inline constexpr std::string_view kInOutError = "EInOutError";
inline constexpr std::string_view kOutOfMemory = "EOutOfMemory";

// Where a failure was detected, as the report shows it.
inline constexpr std::uint32_t kAtInputCheck = 0x00401A10;
inline constexpr std::uint32_t kAtOutputCheck = 0x00401B20;
inline constexpr std::uint32_t kAtAllocation = 0x00401C30;

// The report's own codes for failures of input and output. They are not
// the console's error numbers (platform/console.h), though some share their
// value: the report's disk full is 101, the console's 112. Each has a text
// of its own but kNoInputHandle and kNoOutputHandle, which the report shows
// as "I/O error <code>".
namespace in_out_code {
inline constexpr std::uint32_t kFileNotFound = 2;
inline constexpr std::uint32_t kInvalidFilename = 3;
inline constexpr std::uint32_t kTooManyOpenFiles = 4;
inline constexpr std::uint32_t kFileAccessDenied = 5;
inline constexpr std::uint32_t kReadBeyondEndOfFile = 100;
inline constexpr std::uint32_t kDiskFull = 101;
inline constexpr std::uint32_t kNoInputHandle = 104;  // standard input is not open
inline constexpr std::uint32_t kNoOutputHandle =
    105;  // standard output is not open, or of no known kind
inline constexpr std::uint32_t kInvalidNumericInput = 106;
}  // namespace in_out_code

// Room for the longest failure text, "I/O error 4294967295".
using FailureTextScratch = char[24];

// The text of an input or output failure with the code or console error
// number `code`: a name of its own (in_out_code), or "I/O error <code>"
// written into `scratch`.
std::string_view InOutFailureText(std::uint32_t code, FailureTextScratch& scratch);

// The report without its closing empty line, for the program at
// `program_path`; the text lives until the next call.
std::string_view FormatReport(std::string_view kind, std::string_view failure_text,
                              std::uint32_t location, const char* program_path);

// Writes the report to standard error: its lines in the console's code
// page in one write, then the empty line; failures of both are ignored.
// The program's path is the system's, else `fallback_path`.
void WriteReport(std::string_view kind, std::string_view failure_text, std::uint32_t location,
                 const char* fallback_path);
