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

// The input that `handle` is, which this holds: standard input's, from
// GetStdHandle.
struct StandardInput {
  Handle handle;
  std_input::Kind Kind() { return std_input::Probe(handle); }
  std_input::Result Read(char* into, std::size_t size) {
    std::size_t got = 0;
    if (!ReadFile(handle, into, size, &got)) return FailedRead(GetLastError());
    return {got};
  }
  std::size_t Peek(char* into, std::size_t size) { return std_input::Peek(handle, into, size); }
  std_input::Result GiveBack(std::size_t count) {
    if (!MoveFilePointerBack(handle, count)) return std_input::Failed(GetLastError());
    return {count};
  }
};

}  // namespace console
