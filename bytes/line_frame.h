#pragma once

#include <cstddef>
#include <cstring>

#include "bytes/byte_set.h"

// The framing of a line in one block of input, shared by the programs that
// read lines.

struct Framed {
  std::size_t kept;  // bytes of the block that belong to the line, now at its front
  std::size_t used;  // bytes of the block up to the line's end, or all of them
  bool line_ended;
  bool ended_at_sub;  // a SUB ended the line, and with it the input of a reader of every line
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
    if (stop == end) return {framed, size, false, false};
    if (*stop != '\r') {
      return {framed, static_cast<std::size_t>(stop - block) + 1, true, *stop == '\x1a'};
    }
    p = stop + 1;
  }
}
