#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/byte_buffer.h"
#include "bytes/byte_set.h"
#include "platform/std_input.h"

// Reading the first blank-delimited word of an input (std_input::Input).
//
// It is read in blocks of std_input::kBlockReadSize. An input whose offset
// can be moved is asked once to give back the bytes of the last read that
// follow the word. Of a pipe or a terminal, what was read is gone anyway;
// an input whose offset cannot be told is read one byte at a time, so that
// nothing is taken that could not be given back.
// The input is never looked into.

struct WordReading {
  enum class Failure { kNone, kRead, kGiveBack, kMemory };
  Failure failure = Failure::kNone;
  std::uint32_t error = 0;  // the input's error number for the failed read or give-back
};

// Skips leading white space, collects the word into `buf` and ends it with a
// NUL, which the rule's terminated form then takes as the end. Stops as soon
// as the byte after the word has arrived, or at the end of input.
template <std_input::Input Input>
WordReading ReadFirstWord(Input& input, ByteBuffer& buf) {
  using Failure = WordReading::Failure;
  using std_input::Kind;
  const Kind kind = input.Kind();
  const std::size_t read_size = kind == Kind::kUntold ? 1 : std_input::kBlockReadSize;
  bool in_word = false;
  for (;;) {
    if (!Reserve(buf, read_size + 1)) return {Failure::kMemory, 0};
    char* const chunk = buf.data + buf.size;
    const std_input::Result got = input.Read(chunk, read_size);
    if (got.Ended()) break;
    if (got.failed) return {Failure::kRead, got.error};
    const char* const end = chunk + got.count;
    const char* const start = in_word ? chunk : bytes::FindFirst<bytes::WordCharacter>(chunk, end);
    if (start == end) continue;
    in_word = true;
    const char* const word_end = bytes::FindFirst<bytes::WhiteSpace>(start, end);
    const auto taken = static_cast<std::size_t>(word_end - start);
    if (start != chunk) std::memmove(chunk, start, taken);
    buf.size += taken;
    if (word_end < end) {
      if (kind == Kind::kMovable) {
        const std_input::Result back = input.GiveBack(static_cast<std::size_t>(end - word_end));
        if (back.failed) return {Failure::kGiveBack, back.error};
      }
      break;
    }
  }
  buf.data[buf.size] = '\0';
  return {};
}
