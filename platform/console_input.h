#pragma once

// Standard input through the console's handle (console.h), as the line
// programs read it: an input of the shape std_input.h gives the readings.

#include <cstddef>
#include <cstdint>

#include "platform/console.h"
#include "platform/std_input.h"

namespace console {

// A failed read of the console's handle, with the console's error number:
// a broken pipe, whose writer has gone, is the end of the input.
constexpr std_input::Result FailedRead(std::uint32_t error) {
  return error == kErrorBrokenPipe ? std_input::FailedAtEnd(error) : std_input::Failed(error);
}

// The numbers in which a failure of the input is told: the console's own
// (GetLastError), for linecheck's report, or the C library's
// (ErrnoOfLastError), for a message in its words.
enum class ErrorNumbers { kConsole, kCLibrary };

// The input that `handle` is, which this holds: standard input's, from
// GetStdHandle. Its failures are told in `kNumbers`.
template <ErrorNumbers kNumbers>
struct StandardInputIn {
  Handle handle;
  std_input::Kind Kind() { return std_input::Probe(handle); }
  std_input::Result Read(char* into, std::size_t size) {
    std::size_t got = 0;
    if (!ReadFile(handle, into, size, &got)) {
      std_input::Result failed = FailedRead(GetLastError());
      failed.error = LastError();
      return failed;
    }
    return {got};
  }
  std::size_t Peek(char* into, std::size_t size) { return std_input::Peek(handle, into, size); }
  std_input::Result GiveBack(std::size_t count) {
    if (!MoveFilePointerBack(handle, count)) return std_input::Failed(LastError());
    return {count};
  }

 private:
  static std::uint32_t LastError() {
    if constexpr (kNumbers == ErrorNumbers::kConsole) {
      return GetLastError();
    } else {
      return static_cast<std::uint32_t>(ErrnoOfLastError());
    }
  }
};

// Standard input as linecheck reads it, its failures in the console's
// numbers.
using StandardInput = StandardInputIn<ErrorNumbers::kConsole>;

}  // namespace console
