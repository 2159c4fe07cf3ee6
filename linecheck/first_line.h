#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/byte_buffer.h"
#include "bytes/byte_set.h"
#include "platform/console.h"
#include "platform/std_input.h"

// Reading the first line of an input as one word.
//
// The input is anything with
//   console::InputKind Kind();
//   bool Read(char* into, std::size_t size, std::size_t* got);  // *got 0 at the end
//   std::uint32_t LastError();            // after a failed Read or GiveBack
//   std::size_t Peek(char* into, std::size_t size);  // of a pipe; 0 when it cannot
//   bool GiveBack(std::size_t count);     // of an input whose offset can be moved
//
// What is taken from the input is what reads of kLineReadSize would take:
// the blocks of kLineReadSize up to the one in which the line ends. Larger
// reads only make fewer of them.

inline constexpr std::size_t kLineReadSize = 128;
// A file is read in blocks of this size, and a pipe is looked into as far.
inline constexpr std::size_t kLargeRead = 64 * 1024;

struct LineReading {
  enum class Failure { kNone, kRead, kMemory };
  Failure failure = Failure::kNone;
  std::uint32_t code = 0;  // the input's error number, with kRead
};

struct Framed {
  std::size_t kept;  // bytes of the block that belong to the line, now at its front
  std::size_t used;  // bytes of the block up to the line's end, or all of them
  bool line_ended;
};

// Finds where the line ends in one block of input and drops its CRs in
// place: a CR never reaches the line, so CR LF ends it as LF does, also
// when the two arrive in different blocks.
inline Framed FrameBlock(char* block, std::size_t size) {
  const char* const end = block + size;
  const char* p = block;
  char* kept = block;
  for (;;) {
    const char* const stop = bytes::FindFirst<bytes::LineStop>(p, end);
    const auto n = static_cast<std::size_t>(stop - p);
    if (kept != p) std::memmove(kept, p, n);
    kept += n;
    const auto framed = static_cast<std::size_t>(kept - block);
    if (stop == end) return {framed, size, false};
    if (*stop != '\r') return {framed, static_cast<std::size_t>(stop - block) + 1, true};
    p = stop + 1;
  }
}

// How much the next read may take. A file takes kLargeRead, and gives back
// what follows the line's block. A pipe takes the whole blocks of
// kLineReadSize that it shows before its next line end; the look lands in a
// block of its own that stays in the cache, not in the line, whose fresh
// memory the read then fills once. Anything else takes kLineReadSize.
template <class Input>
std::size_t NextReadSize(Input& input, console::InputKind kind) {
  if (kind == console::InputKind::kMovable) return kLargeRead;
  if (kind == console::InputKind::kPipe) {
    char look[kLargeRead];
    const std::size_t seen = input.Peek(look, kLargeRead);
    const char* const end = bytes::FindFirst<bytes::LineEnd>(look, look + seen);
    const auto clear = static_cast<std::size_t>(end - look);
    if (clear > kLineReadSize) return clear / kLineReadSize * kLineReadSize;
  }
  return kLineReadSize;
}

// Reads the first line into `line`: up to its first LF, CR LF, SUB or the
// end of input. A broken pipe ends the input like its end.
template <class Input>
LineReading ReadFirstLine(Input& input, ByteBuffer& line) {
  using Failure = LineReading::Failure;
  const console::InputKind kind = input.Kind();
  // Each read lands right after the line so far; when the line has no room
  // left, the spare block takes it, so that a block holding only the line's
  // end needs no more memory.
  char spare[kLineReadSize];
  for (;;) {
    const std::size_t wanted = NextReadSize(input, kind);
    const bool in_place = Reserve(line, wanted);
    char* const block = in_place ? line.data + line.size : spare;
    const std::size_t size = in_place ? wanted : kLineReadSize;
    std::size_t got = 0;
    bool read = input.Read(block, size, &got);
    // A file's failed block read is tried again as the read of
    // kLineReadSize itself, so that a failure is that read's.
    if (!read && kind == console::InputKind::kMovable && size > kLineReadSize) {
      read = input.Read(block, kLineReadSize, &got);
    }
    if (!read) {
      const std::uint32_t code = input.LastError();
      if (code == console::kErrorBrokenPipe) return {};
      return {Failure::kRead, code};
    }
    if (got == 0) return {};
    const Framed framed = FrameBlock(block, got);
    if (in_place) {
      line.size += framed.kept;
    } else if (!Append(line, spare, framed.kept)) {
      return {Failure::kMemory, 0};
    }
    if (framed.line_ended) {
      const std::size_t taken = (framed.used + kLineReadSize - 1) / kLineReadSize * kLineReadSize;
      if (kind == console::InputKind::kMovable && got > taken && !input.GiveBack(got - taken)) {
        return {Failure::kRead, input.LastError()};
      }
      return {};
    }
  }
}
