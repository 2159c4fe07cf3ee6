#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>

#include "bytes/line_frame.h"
#include "bytes/one_digits.h"
#include "platform/std_input.h"
#include "rule/err_word.h"
#include "rule/line_block.h"

// Answering every line of an input (std_input::Input): each line ends as
// linecheck's first line ends, and is checked block by block as it
// arrives, in reads of std_input::kBlockReadSize, so that no line is kept.

// Answers held until they are written, each its digits and `line_end`.
// `Write` writes all the bytes it is given and returns 0, or the error
// number of its failure.
template <class Write>
class Answers {
 public:
  // `line_end` is one byte or two.
  Answers(Write write, std::string_view line_end) : write_(write), line_end_(line_end) {
    for (std::size_t i = 0; i < kSmall; ++i) {
      char* end = std::to_chars(small_[i], small_[i] + 2, i).ptr;
      for (const char c : line_end_) *end++ = c;
      small_size_[i] = static_cast<std::uint8_t>(end - small_[i]);
    }
  }

  // 0, or the error number of a failed write of the answers held.
  std::uint32_t Add(std::int64_t position) {
    if (sizeof held_ - size_ < kLongest) {
      if (const std::uint32_t error = Flush()) return error;
    }
    size_ =
        static_cast<std::size_t>(Put(held_ + size_, static_cast<std::uint64_t>(position)) - held_);
    return 0;
  }
  // The same for each of `positions`, in order.
  std::uint32_t Add(std::span<const std::uint32_t> positions) {
    while (!positions.empty()) {
      std::size_t room = (sizeof held_ - size_) / kLongest;
      if (room == 0) {
        if (const std::uint32_t error = Flush()) return error;
        room = sizeof held_ / kLongest;
      }
      const std::span<const std::uint32_t> these =
          positions.first(std::min(room, positions.size()));
      char* end = held_ + size_;
      std::size_t i = 0;
      // Answers of one digit, the common case, eight at a time.
      if (line_end_.size() == 1) {
        for (; i + 8 <= these.size(); i += 8) {
          if (bytes::EightOneDigitLines(these.data() + i, line_end_[0], end)) {
            end += 16;
          } else {
            for (std::size_t k = i; k < i + 8; ++k) end = Put(end, these[k]);
          }
        }
      }
      for (; i < these.size(); ++i) end = Put(end, these[i]);
      size_ = static_cast<std::size_t>(end - held_);
      positions = positions.subspan(these.size());
    }
    return 0;
  }
  std::uint32_t Flush() {
    const std::size_t size = size_;
    size_ = 0;
    return size == 0 ? 0 : write_(held_, size);
  }

 private:
  // The digits of the largest position, and the line end.
  static constexpr std::size_t kLongest = 19 + 2;
  // Most answers have one or two digits: theirs are written ahead, each
  // with the line end, and copied whole.
  static constexpr std::size_t kSmall = 100;

  // Writes the answer at `to`, which has room for kLongest bytes; returns
  // its end.
  char* Put(char* to, std::uint64_t position) {
    if (position < kSmall) {
      std::memcpy(to, small_[position], sizeof small_[position]);
      return to + small_size_[position];
    }
    to = std::to_chars(to, to + kLongest, position).ptr;
    for (const char c : line_end_) *to++ = c;
    return to;
  }

  char small_[kSmall][4];
  std::uint8_t small_size_[kSmall];
  Write write_;
  std::string_view line_end_;
  // As large as a read, so that writing a file of answers costs as few
  // calls as reading the lines.
  char held_[64 * 1024];
  std::size_t size_ = 0;
};

struct EachReading {
  enum class Failure { kNone, kRead, kGiveBack, kWrite };
  Failure failure = Failure::kNone;
  // The input's error number with kRead and kGiveBack, the output's with
  // kWrite.
  std::uint32_t error = 0;
};

// Reads `input` to its end, or to its first SUB, and answers each line in
// `answers`; the answers of every complete line are written before a
// failure is returned, the line that a SUB ended included when the
// give-back after it fails, and a line that a failed read cut short gets
// none.
// Before any read that may wait, which is any read of an input other than
// a file, the answers held are written, so that a writer that waits for
// them gets them. A file is left just after its SUB. The lines that a
// block holds whole are checked by `form`, and so is the start of a line
// that goes on from the block before, while nothing in it can change the
// line's answer; the others as they come.
template <std_input::Input Input, class Write>
EachReading AnswerEveryLine(Input& input, Answers<Write>& answers,
                            const rule::LineForm& form = rule::ChosenLineForm()) {
  using Failure = EachReading::Failure;
  const std_input::Kind kind = input.Kind();
  const bool reads_may_wait = kind != std_input::Kind::kMovable;
  char block[std_input::kBlockReadSize];
  ErrWordState line;
  std::int64_t answer = 0;
  std_input::Result gave_back;
  std::uint32_t whole_lines[1024];
  for (bool sub_met = false; !sub_met;) {
    if (reads_may_wait) {
      if (const std::uint32_t error = answers.Flush()) return {Failure::kWrite, error};
    }
    std_input::Result read = input.Read(block, sizeof block);
    if (read.Ended()) break;
    for (char* p = block; p != block + read.count;) {
      if (line.length == 0) {
        const rule::LineRun run = form.check(block, static_cast<std::size_t>(p - block), read.count,
                                             whole_lines, std::size(whole_lines));
        if (const std::uint32_t error = answers.Add(std::span(whole_lines, run.count))) {
          return {Failure::kWrite, error};
        }
        p = block + run.end;
        if (run.full) continue;
        if (p == block + read.count) break;
      } else if (p == block) {
        const std::size_t passed =
            form.pass_quiet(block, read.count, line.before_last, line.last, line.error == 0);
        if (passed != 0 && line.error == 0) {
          line.length += passed;
          line.before_last = static_cast<unsigned char>(block[passed - 2]);
          line.last = static_cast<unsigned char>(block[passed - 1]);
        }
        p += passed;
        if (p == block + read.count) continue;
      }
      const auto left = static_cast<std::size_t>(block + read.count - p);
      const Framed framed = FrameBlock(p, left);
      const std::string_view piece(p, framed.kept);
      // A line that its line end ends whole in the block, the common case,
      // is checked as a word.
      if (framed.line_ended && !framed.ended_at_sub && line.length == 0 && left >= kReadAhead) {
        answer = ErrWordReadingAhead(piece);
      } else {
        answer = ErrWord(line, piece);
      }
      if (!framed.line_ended) break;
      if (framed.ended_at_sub) {
        sub_met = true;
        if (kind == std_input::Kind::kMovable && left > framed.used) {
          gave_back = input.GiveBack(left - framed.used);
        }
        break;
      }
      if (const std::uint32_t error = answers.Add(answer)) return {Failure::kWrite, error};
      line = {};
      answer = 0;
      p += framed.used;
    }
    if (read.failed) {
      if (const std::uint32_t error = answers.Flush()) return {Failure::kWrite, error};
      return {Failure::kRead, read.error};
    }
  }
  // The last line, which no line end ended, counts when a byte of it came.
  if (line.length > 0) {
    if (const std::uint32_t error = answers.Add(answer)) return {Failure::kWrite, error};
  }
  if (const std::uint32_t error = answers.Flush()) return {Failure::kWrite, error};
  if (gave_back.failed) return {Failure::kGiveBack, gave_back.error};
  return {};
}
