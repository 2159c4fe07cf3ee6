#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/byte_buffer.h"
#include "bytes/byte_set.h"
#include "bytes/line_frame.h"
#include "platform/std_input.h"
#include "rule/err_word.h"

// Reading the first line of an input (std_input::LookableInput) as one
// word.
//
// What is taken from the input is what reads of kLineReadSize would take:
// the blocks of kLineReadSize up to the one in which the line ends. Larger
// reads only make fewer of them: a file is read in blocks of
// std_input::kBlockReadSize, and a pipe is looked into as far.

inline constexpr std::size_t kLineReadSize = 128;

struct LineReading {
  enum class Failure { kNone, kRead, kMemory };
  Failure failure = Failure::kNone;
  std::uint32_t code = 0;     // the input's error number, with kRead
  std::int64_t position = 0;  // the line's error position, when no failure came
};

// How much the next read may take, given `clear`: for a pipe, how many of
// the bytes a look into it showed come before its next line end (all that
// it showed when none is among them). A file takes a block read of
// std_input::kBlockReadSize, and gives back what follows the line's block.
// A pipe takes the whole blocks of kLineReadSize that it showed clear.
// Anything else takes kLineReadSize.
constexpr std::size_t ReadSize(std_input::Kind kind, std::size_t clear) {
  if (kind == std_input::Kind::kMovable) return std_input::kBlockReadSize;
  if (kind == std_input::Kind::kPipe && clear > kLineReadSize) {
    return clear / kLineReadSize * kLineReadSize;
  }
  return kLineReadSize;
}

// Looks into a pipe as far as std_input::kBlockReadSize: how many of the
// bytes it shows come before the first line end. The look lands in a block
// of its own that stays in the cache, not in the line, whose fresh memory
// the read then fills once; only the pages of the block that the look
// fills are touched.
template <std_input::LookableInput Input>
std::size_t ClearBytesAhead(Input& input) {
  char look[std_input::kBlockReadSize];
  const std::size_t seen = input.Peek(look, std_input::kBlockReadSize);
  const char* const end = bytes::FindFirst<bytes::LineEnd>(look, look + seen);
  return static_cast<std::size_t>(end - look);
}

// Reads the first line into `line`: up to its first LF, CR LF, SUB or the
// end of input. Each block is checked by the rule as it arrives, while it
// is still in the cache, so that the line needs no second pass; the line
// is kept all the same, as its limits and its out-of-memory report are
// those of a line held whole.
template <std_input::LookableInput Input>
LineReading ReadFirstLine(Input& input, ByteBuffer& line) {
  using Failure = LineReading::Failure;
  const std_input::Kind kind = input.Kind();
  // Each read lands right after the line so far; when the line has no room
  // left, the spare block takes it, so that a block holding only the line's
  // end needs no more memory.
  char spare[kLineReadSize];
  ErrWordState checked;
  for (;;) {
    const std::size_t clear = kind == std_input::Kind::kPipe ? ClearBytesAhead(input) : 0;
    const std::size_t wanted = ReadSize(kind, clear);
    const bool in_place = Reserve(line, wanted);
    char* const block = in_place ? line.data + line.size : spare;
    const std::size_t size = in_place ? wanted : kLineReadSize;
    std_input::Result read = input.Read(block, size);
    // A file's failed block read, even one that would end the input, is
    // tried again as the read of kLineReadSize itself, so that a failure
    // or an end is that read's.
    if (read.failed && kind == std_input::Kind::kMovable && size > kLineReadSize) {
      read = input.Read(block, kLineReadSize);
    }
    if (read.Ended()) return {.position = ErrWord(checked, {})};
    if (read.failed) return {Failure::kRead, read.error};
    const std::size_t got = read.count;
    const Framed framed = FrameBlock(block, got);
    ErrWord(checked, std::string_view(block, framed.kept));
    if (in_place) {
      line.size += framed.kept;
    } else if (!Append(line, spare, framed.kept)) {
      return {Failure::kMemory, 0};
    }
    if (framed.line_ended) {
      const std::size_t taken = (framed.used + kLineReadSize - 1) / kLineReadSize * kLineReadSize;
      if (kind == std_input::Kind::kMovable && got > taken) {
        const std_input::Result back = input.GiveBack(got - taken);
        if (back.failed) return {Failure::kRead, back.error};
      }
      return {.position = ErrWord(checked, {})};
    }
  }
}
