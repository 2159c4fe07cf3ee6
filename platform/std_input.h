#pragma once

// What standard input is, and a look into it, for both programs. Each
// platform has one implementation file: std_input-posix.cc and
// std_input-win32.cc.

#include <concepts>
#include <cstddef>
#include <cstdint>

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

// What a read or a give-back of an input did: on success, `count` bytes (a
// read's 0 is the end of input); on failure, the platform's error number
// for it in `error`.
struct InputResult {
  std::size_t count = 0;
  bool failed = false;
  std::uint32_t error = 0;
};

inline constexpr InputResult InputFailure(std::uint32_t error) { return {0, true, error}; }

// The input that both programs' readings take: standard input in the
// programs, a script in the tests and fuzzers.
template <class T>
concept Input = requires(T& input, char* into, std::size_t size) {
  // What the input is; asked once.
  { input.Kind() } -> std::same_as<InputKind>;
  // One read of at most `size` bytes into `into`.
  { input.Read(into, size) } -> std::same_as<InputResult>;
  // A look into a pipe, as PeekStdInput has it: what it shows is only advice.
  { input.Peek(into, size) } -> std::same_as<std::size_t>;
  // Moves an input whose offset can be moved back over the last `size`
  // bytes of its last read.
  { input.GiveBack(size) } -> std::same_as<InputResult>;
};

}  // namespace console
