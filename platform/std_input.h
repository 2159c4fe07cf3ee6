#pragma once

// What standard input is, and a look into it, for both programs. Each
// platform has one implementation file: std_input-posix.cc and
// std_input-win32.cc.

#include <cstddef>

namespace console {

enum class InputKind {
  kMovable,  // a file whose offset can be moved back over what was read
  kPipe,     // a pipe, which PeekStdInput may look into
  kStream,   // no offset at all: a terminal, a socket
  kUntold,   // an offset that the system cannot tell
};

// Asks the system once; the answer is the caller's to keep.
InputKind ProbeStdInput();

// Copies up to `size` bytes of what a pipe on standard input holds without
// taking them, once some have arrived; 0 where it cannot look (not on every
// platform). What it shows is only advice: another reader may take those
// bytes first.
std::size_t PeekStdInput(void* buffer, std::size_t size);

}  // namespace console
