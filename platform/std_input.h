#pragma once

// What standard input is, and a look into it, for both programs. Each
// platform has one implementation file: std_input-posix.cc and
// std_input-win32.cc.

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace std_input {

enum class Kind {
  kMovable,  // a file whose offset can be moved back over what was read
  kPipe,     // a pipe, which Peek may look into
  kStream,   // no offset at all: a terminal, a socket
  kUntold,   // an offset that the system cannot tell
};

// The system's own name for standard input, which the program's input
// holds: a descriptor on POSIX, a HANDLE on Windows.
using Handle = std::intptr_t;

// The size of a block read, for every program that reads in blocks:
// wordcheck's reads, linecheck's reads of a file and its look into a pipe,
// and linecheck-each's reads.
inline constexpr std::size_t kBlockReadSize = 64 * 1024;

// Asks the system once; the answer is the caller's to keep.
Kind Probe(Handle input);

// Copies up to `size` bytes of what the pipe `input` holds without taking
// them, once some have arrived; 0 where it cannot look (not on every
// platform). What it shows is only advice: another reader may take those
// bytes first.
std::size_t Peek(Handle input, void* buffer, std::size_t size);

// What a read or a give-back of an input did: on success, `count` bytes (a
// read's 0 is the end of input); on failure, the platform's error number
// for it in `error`. A failed read that `ends_input` is the end of the
// input to a reading that does not make that read again.
struct Result {
  std::size_t count = 0;
  bool failed = false;
  std::uint32_t error = 0;
  bool ends_input = false;

  // Whether the reading ends here without a failure.
  constexpr bool Ended() const { return failed ? ends_input : count == 0; }
};

inline constexpr Result Failed(std::uint32_t error) { return {0, true, error}; }
inline constexpr Result FailedAtEnd(std::uint32_t error) { return {0, true, error, true}; }

// The input that both programs' readings take: standard input in the
// programs, a script in the tests and fuzzers.
template <class T>
concept Input = requires(T& input, char* into, std::size_t size) {
  // What the input is; asked once.
  { input.Kind() } -> std::same_as<Kind>;
  // One read of at most `size` bytes into `into`.
  { input.Read(into, size) } -> std::same_as<Result>;
  // Moves an input whose offset can be moved back over the last `size`
  // bytes of its last read.
  { input.GiveBack(size) } -> std::same_as<Result>;
};

// Asks the system to let the pipe `input` hold more than it does by
// default, so that its writer runs further ahead of the reads and each
// read takes more; a refusal changes nothing. Not on every platform.
void WidenPipe(Handle input);

// An input that can also be looked into, as Peek above: what it shows is
// only advice. A reading that looks asks this of its input.
template <class T>
concept LookableInput = Input<T> && requires(T& input, char* into, std::size_t size) {
  { input.Peek(into, size) } -> std::same_as<std::size_t>;
};

}  // namespace std_input
