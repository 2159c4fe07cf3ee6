#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rule/err_word.h"

// The lines of a block checked in one pass: the block is classified 64
// bytes at a time into bit masks (line feeds, CRs and SUBs, the rule's
// offences at every index), and each line's answer is read from them.
namespace rule {

struct LineRun {
  std::size_t end;    // where the first line not answered begins
  std::size_t count;  // the answers given
  bool full;          // whether it stopped for want of room
};

// Answers, in order, the lines that begin at `from` and after each line
// feed of block[from, size), as ErrWord's counted form answers each line
// without its line feed, into `answers`; stops at the first line that no
// line feed ends inside the block, or that holds a CR or a SUB, or once
// `room` answers are given. It reads only block[0, size) and the block is
// smaller than 4 GiB.
using CheckLines = LineRun (*)(const char* block, std::size_t from, std::size_t size,
                               std::uint32_t* answers, std::size_t room);

// Takes block[0, size) as the next piece of the line that `line` holds
// (begun in an earlier block, line.length > 0) up to the block's first LF,
// CR or SUB, as ErrWord(line, piece) would, and returns where that byte
// is, or `size`.
using ContinueLine = std::size_t (*)(const char* block, std::size_t size, ErrWordState& line);

struct LineForm {
  const char* name;
  bool runs_here;  // whether this processor has the unit
  CheckLines check;
  ContinueLine continue_line;
};

// Every form this build has, the portable one first, for the tests to run
// each.
std::span<const LineForm> LineForms();

// The fastest form this processor runs, chosen as the program starts.
const LineForm& ChosenLineForm();

}  // namespace rule
