#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The lines of a block checked in one pass: the block is classified 64
// bytes at a time into bit masks (line feeds, CRs and SUBs, the rule's
// offences at every index), and each line's answer is read from them;
// where the rule holds throughout, a chunk is tested as a whole and its
// lines answer from its line feeds alone.
namespace rule {

struct LineRun {
  std::size_t end;    // where the first line not answered begins
  std::size_t count;  // the answers given
  bool full;          // whether it stopped for want of room
};

// Answers, in order, the lines that begin at `from`, which is 0 or follows
// a line feed, and after each line feed of block[from, size), as ErrWord's
// counted form answers each line without its line feed, into `answers`;
// stops at the first line that no line feed ends inside the block, or that
// holds a CR or a SUB, or (`full`) before the next 64 bytes once 64 or
// fewer of the `room` answers are left: it may write any of them. It reads
// only block[0, size), and the block is smaller than 4 GiB.
using CheckLines = LineRun (*)(const char* block, std::size_t from, std::size_t size,
                               std::uint32_t* answers, std::size_t room);

// The bytes from block[0] on, in whole chunks of 64 and up to `size`, that
// leave a line going on from before the block as it was: no line feed, CR
// or SUB among them and, while the line `seeks` its first offence, no
// offence either, its characters before the block ending with
// `before_last` and `last` (as ErrWordState keeps them).
using PassQuiet = std::size_t (*)(const char* block, std::size_t size, unsigned char before_last,
                                  unsigned char last, bool seeks);

struct LineForm {
  const char* name;
  bool runs_here;  // whether this processor has the unit
  CheckLines check;
  PassQuiet pass_quiet;
};

// Every form this build has, the portable one first, for the tests to run
// each.
std::span<const LineForm> LineForms();

// The fastest form this processor runs, chosen as the program starts.
const LineForm& ChosenLineForm();

}  // namespace rule
