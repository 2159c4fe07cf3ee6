#include "linecheck/first_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console_input.h"
#include "tests/console_errors.h"
#include "tests/scripted_input.h"
#include "tests/words.h"

namespace {

using namespace std::string_literals;
using Failure = LineReading::Failure;

using std_input::Kind;

// The console's numbers for EIO and EINVAL.
const std::uint32_t kIoDevice = ConsoleError(EIO);
const std::uint32_t kInvalidParameter = ConsoleError(EINVAL);

// linecheck's input: errno values become the console's error numbers, and
// its failed reads are read as the console's standard input reads them.
ScriptedInput LineInput(std::vector<ReadStep> reads, Kind kind) {
  // The table's EPIPE case depends on failed_read: there a failed read counts as the end of the
  // input, while EIO stays an error.
  return {.reads = ScriptedReads(std::move(reads)),
          .kind = kind,
          .error_number = ConsoleError,
          .failed_read = console::FailedRead};
}

// When failure is set, line isn't compared, so those rows leave it empty. The code is expected as
// a console error number, not as an errno value.
struct LineCase {
  const char* what;
  std::vector<ReadStep> reads;
  std::string line;
  Failure failure = Failure::kNone;
  std::uint32_t code = 0;
};

std::vector<LineCase> Cases() {
  // The SUB literals are split in two because a hex escape takes every hex digit after it: "\x1aB"
  // would be one character, not SUB and then B. The row with a NUL needs the s suffix, or its
  // string would stop at the NUL. A CR is dropped wherever it stands, so "\rK\r\rA\rB\r" followed
  // by "\r\r\n" gives "KAB".
  return {
      {"LF ends the line", {{"KAB\nKK\n"}}, "KAB"},
      {"CR LF ends the line", {{"KAB\r\nKK\n"}}, "KAB"},
      {"CR ending a read, LF opening the next", {{"KA\r"}, {"\nKK"}}, "KA"},
      {"lone CR ending a read", {{"K\r"}, {"A\n"}}, "KA"},
      {"lone CR ending the input", {{"KA\r"}}, "KA"},
      {"lone CRs anywhere", {{"\rK\r\rA\rB\r"}, {"\r\r\n"}}, "KAB"},
      {"SUB ends the line",
       {{"KA\x1a"
         "B\n"}},
       "KA"},
      {"CR before SUB is dropped",
       {{"KA\r\x1a"
         "B"}},
       "KA"},
      {"no line end", {{"KA"}, {"B"}}, "KAB"},
      {"empty input", {}, ""},
      {"blanks, tabs and NUL belong to the line", {{" A\t\0B\n"s}}, " A\t\0B"s},
      {"a full read, then the line end", {{kFirstRead + "K"}, {"\n"}}, kFirstRead + "K"},
      {"a line of many reads", {{Repeat("KA", 1000) + "\n"}}, Repeat("KA", 1000)},
      {"a read fails after bytes arrived", {{"KA"}, {"", EIO}}, "", Failure::kRead, kIoDevice},
      {"a broken pipe ends the input", {{"KA"}, {"", EPIPE}}, "KA"},
      {"a read fails after a CR", {{"KA\r"}, {"", EIO}}, "", Failure::kRead, kIoDevice},
      {"nothing is read after the line end", {{"KA\n"}, {"", EIO}}, "KA"},
  };
}

// The order matters: the reads array in TakesWhatReadsOf128BytesTake is indexed in step with this
// one.
constexpr Kind kKinds[] = {Kind::kStream, Kind::kPipe, Kind::kMovable};

const char* NameOf(Kind kind) {
  switch (kind) {
    case Kind::kMovable: return "file";
    case Kind::kPipe: return "pipe";
    case Kind::kStream: return "terminal";
    case Kind::kUntold: return "untold offset";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, so a
  // compiler can warn when a new Kind is left out.
  return "";
}

void ExpectReading(const LineCase& c, const std::vector<ReadStep>& reads) {
  for (const Kind kind : kKinds) {
    SCOPED_TRACE(NameOf(kind));
    // A file's failed block read is tried again, so a failure scripted once would be hidden by the
    // retry. Doubling it lets one table row expect the same error from all three kinds.
    ScriptedInput input = LineInput(kind == Kind::kMovable ? FailuresTwice(reads) : reads, kind);
    ByteBuffer line;
    const LineReading reading = ReadFirstLine(input, line);
    EXPECT_EQ(reading.failure, c.failure);
    EXPECT_EQ(reading.code, c.code);
    if (c.failure == Failure::kNone) {
      EXPECT_EQ(std::string(line.data, line.size), c.line);
      EXPECT_EQ(reading.position, ErrWordByDefinition(c.line));
    }
    Release(line);
  }
}

TEST(FirstLine, FramesTheLineWhereverTheReadsEnd) {
  for (const LineCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    ExpectReading(c, c.reads);
    SCOPED_TRACE("one byte at a time");
    ExpectReading(c, OneByteAtATime(c.reads));
  }
}

TEST(FirstLine, SubEndsTheLineInEveryPositionOfARead) {
  const std::string block = Repeat("KA", kLineReadSize / 2);
  // The first block holds no line end, so the line must carry over into the second read, where SUB
  // moves through each offset. At 0 the line is exactly the first block. The third scripted read
  // must stay untouched, hence two reads.
  for (std::size_t at = 0; at < kLineReadSize; ++at) {
    SCOPED_TRACE(at);
    std::string read = block;
    read[at] = '\x1a';
    ScriptedInput input = LineInput({{block}, {read}, {"never read"}}, Kind::kStream);
    ByteBuffer line;
    EXPECT_EQ(ReadFirstLine(input, line).failure, Failure::kNone);
    EXPECT_EQ(std::string(line.data, line.size), block + block.substr(0, at));
    EXPECT_EQ(input.reads.reads(), 2u);
    Release(line);
  }
}

// Looking into a pipe and reading a file in large blocks change only how
// many reads there are: what is kept of the input is what reads of
// kLineReadSize take, and a terminal takes at most one such block a read.
TEST(FirstLine, TakesWhatReadsOf128BytesTake) {
  struct Case {
    const char* what;
    std::vector<ReadStep> arrivals;
    std::string line;
    std::size_t kept;
    std::size_t reads[3];  // as a terminal, a pipe and a file are read
  };
  const std::string before = Repeat("KA", 350);  // 700 bytes
  const std::string after = Repeat("K", 500);
  // In the first row the LF is byte 700, counted from 0, of 1201. A terminal needs six reads of
  // 128, which is 768 bytes. A pipe's look shows 700 clear bytes, so it reads 640 and then 128. A
  // file takes all 1201 at once and gives back 433, which again keeps 768. In the last row the
  // short read of 60 bytes shifts the blocks, so 700 + 128 = 828 are kept.
  const Case cases[] = {
      {"line end in the sixth block", {{before + "\n" + after}}, before, 768, {6, 2, 1}},
      {"CR LF across blocks",
       {{Repeat("K", 127) + "\r\n" + after}},
       Repeat("K", 127),
       256,
       {2, 2, 1}},
      {"line end in the first block", {{"KAB\n" + after}}, "KAB", 128, {1, 1, 1}},
      {"no line end: 5 full blocks, the rest, the end", {{before}}, before, 700, {7, 3, 2}},
      {"SUB", {{before + "\x1a" + after}}, before, 768, {6, 2, 1}},
      {"the line end arrives late", {{before}, {"\n" + after}}, before, 828, {7, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t k = 0; k < std::size(kKinds); ++k) {
      SCOPED_TRACE(NameOf(kKinds[k]));
      ScriptedInput input = LineInput(c.arrivals, kKinds[k]);
      ByteBuffer line;
      EXPECT_EQ(ReadFirstLine(input, line).failure, Failure::kNone);
      EXPECT_EQ(std::string(line.data, line.size), c.line);
      EXPECT_EQ(input.kept(), c.kept);
      EXPECT_EQ(input.reads.reads(), c.reads[k]);
      Release(line);
    }
  }
}

TEST(FirstLine, AFileGivesBackWhatFollowsTheLinesBlock) {
  ScriptedInput input = LineInput({{"KAB\n" + Repeat("K", 1000)}}, Kind::kMovable);
  ByteBuffer line;
  EXPECT_EQ(ReadFirstLine(input, line).failure, Failure::kNone);
  // The script holds 4 + 1000 bytes, and the line's first block of 128 stays consumed, so 876 go
  // back.
  EXPECT_EQ(input.given_back, 1004u - 128u);
  Release(line);

  // The line itself is read in full here, but a failed give-back still makes the whole reading a
  // kRead failure, with the give-back's own error.
  ScriptedInput failing = LineInput({{"KAB\n" + Repeat("K", 1000)}}, Kind::kMovable);
  failing.give_back_error = EINVAL;
  const LineReading reading = ReadFirstLine(failing, line);
  EXPECT_EQ(reading.failure, Failure::kRead);
  EXPECT_EQ(reading.code, kInvalidParameter);
  Release(line);
}

// The retry asks for exactly kLineReadSize, and a failure then is the
// retry's own. Only a file's block read is tried again: a read of a pipe,
// however large, is not.
TEST(FirstLine, AFailedBlockReadIsTriedAgainAsA128ByteRead) {
  const std::string input = "KAB\n" + Repeat("K", 1000);
  struct Case {
    const char* what;
    Kind kind;
    std::vector<ReadStep> reads;
    std::string shown;
    Failure failure;
    std::uint32_t code;
    std::size_t kept;
    std::vector<std::size_t> asked;
  };
  const Case cases[] = {
      {"the retry succeeds",
       Kind::kMovable,
       {{"", EIO}, {input}},
       "",
       Failure::kNone,
       0,
       128,
       {std_input::kBlockReadSize, 128}},
      {"the retry fails too, with its own error",
       Kind::kMovable,
       {{"", EIO}, {"", EBADF}, {input}},
       "",
       Failure::kRead,
       ConsoleError(EBADF),
       0,
       {std_input::kBlockReadSize, 128}},
      {"a read of 128 bytes is not tried again",
       Kind::kStream,
       {{"", EIO}, {input}},
       "",
       Failure::kRead,
       kIoDevice,
       0,
       {128}},
      {"a pipe's larger read is not tried again",
       Kind::kPipe,
       {{"", EIO}, {input}},
       Repeat("K", 1000),
       Failure::kRead,
       kIoDevice,
       0,
       {896}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedInput scripted = LineInput(c.reads, c.kind);
    scripted.shown = c.shown;
    ByteBuffer line;
    const LineReading reading = ReadFirstLine(scripted, line);
    EXPECT_EQ(reading.failure, c.failure);
    EXPECT_EQ(reading.code, c.code);
    EXPECT_EQ(scripted.kept(), c.kept);
    EXPECT_EQ(scripted.reads.asked(), c.asked);
    if (c.failure == Failure::kNone) {
      EXPECT_EQ(std::string(line.data, line.size), "KAB");
    }
    Release(line);
  }
}

// Another reader may take what a look showed before the read comes: the
// line is what the reads bring, and a pipe is never asked to give back.
TEST(FirstLine, WhatTheLookShowsIsOnlyAdvice) {
  ScriptedInput input = LineInput({{"KAB\n" + Repeat("K", 2000)}}, Kind::kPipe);
  input.shown = Repeat("KA", 1000);
  ByteBuffer line;
  EXPECT_EQ(ReadFirstLine(input, line).failure, Failure::kNone);
  EXPECT_EQ(std::string(line.data, line.size), "KAB");
  // The look shows 2000 bytes without a line end, rounded down to 15 * 128 = 1920. The read then
  // brings a line end at once, and the bytes after it stay consumed.
  EXPECT_EQ(input.reads.asked(), std::vector<std::size_t>{1920});
  EXPECT_EQ(input.given_back, 0u);
  Release(line);
}

// The size of the next read, from what a look into a pipe showed clear of
// a line end.
TEST(FirstLine, TheReadSizeFollowsTheKindAndTheLook) {
  struct Case {
    Kind kind;
    std::size_t clear;
    std::size_t size;
  };
  const Case cases[] = {
      {Kind::kMovable, 0, std_input::kBlockReadSize},
      {Kind::kMovable, 1000, std_input::kBlockReadSize},
      {Kind::kPipe, 0, 128},
      {Kind::kPipe, 128, 128},
      {Kind::kPipe, 129, 128},
      {Kind::kPipe, 255, 128},
      {Kind::kPipe, 256, 256},
      {Kind::kPipe, 1000, 896},
      {Kind::kPipe, std_input::kBlockReadSize - 1, std_input::kBlockReadSize - 128},
      {Kind::kPipe, std_input::kBlockReadSize, std_input::kBlockReadSize},
      {Kind::kStream, 0, 128},
      {Kind::kStream, 1000, 128},
      {Kind::kUntold, 1000, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.kind)) + ", clear " + std::to_string(c.clear));
    EXPECT_EQ(ReadSize(c.kind, c.clear), c.size);
  }
}

}  // namespace
