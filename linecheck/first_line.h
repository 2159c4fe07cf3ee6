#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/byte_buffer.h"
#include "bytes/byte_set.h"
#include "platform/console.h"

// Reading the first line of an input as one word.
//
// The input is anything with
//   bool Read(char* into, std::size_t size, std::size_t* got);  // *got 0 at the end
//   std::uint32_t LastError();                                  // after a failed Read
// and, where it can show what it holds without giving it,
//   std::size_t Peek(char* into, std::size_t size);             // 0 when it cannot

inline constexpr std::size_t kLineReadSize = 128;
inline constexpr std::size_t kLookAhead = 64 * 1024;

struct LineReading {
  enum class Failure { kNone, kRead, kMemory };
  Failure failure = Failure::kNone;
  std::uint32_t code = 0;  // the input's error number, with kRead
};

struct Framed {
  std::size_t kept;  // bytes of the block that belong to the line, now at its front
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
    if (stop == end) return {framed, false};
    if (*stop != '\r') return {framed, true};  // LF or SUB
    p = stop + 1;
  }
}

// How much the next read may take: kLineReadSize, or the whole blocks of
// kLineReadSize that the input shows before its next line end, which reads
// of kLineReadSize would take one by one. The look lands in a block of its
// own that stays in the cache, not in the line, whose fresh memory the read
// then fills once.
template <class Input>
std::size_t NextReadSize(Input& input) {
  if constexpr (requires(char* into) { input.Peek(into, kLookAhead); }) {
    char look[kLookAhead];
    const std::size_t seen = input.Peek(look, kLookAhead);
    const char* const end = bytes::FindFirst<bytes::LineEnd>(look, look + seen);
    const auto clear = static_cast<std::size_t>(end - look);
    if (clear > kLineReadSize) return clear / kLineReadSize * kLineReadSize;
  }
  return kLineReadSize;
}

// Reads the first line into `line`: up to its first LF, CR LF, SUB or the
// end of input, in reads of kLineReadSize bytes or whole numbers of them. A
// broken pipe ends the input like its end.
template <class Input>
LineReading ReadFirstLine(Input& input, ByteBuffer& line) {
  using Failure = LineReading::Failure;
  // Each read lands right after the line so far; when the line has no room
  // left, the spare block takes it, so that a block holding only the line's
  // end needs no more memory.
  char spare[kLineReadSize];
  for (;;) {
    const std::size_t size = NextReadSize(input);
    const bool in_place = Reserve(line, size);
    char* const block = in_place ? line.data + line.size : spare;
    std::size_t got = 0;
    if (!input.Read(block, in_place ? size : kLineReadSize, &got)) {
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
    if (framed.line_ended) return {};
  }
}
