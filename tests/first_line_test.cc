#include "linecheck/first_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scripted_input.h"
#include "tests/words.h"

namespace {

using namespace std::string_literals;
using Failure = LineReading::Failure;

constexpr int kIoDevice = 1117;
constexpr int kBrokenPipe = 109;

struct LineCase {
  const char* what;
  std::vector<ReadStep> reads;
  std::string line;
  Failure failure = Failure::kNone;
  std::uint32_t code = 0;
};

std::vector<LineCase> Cases() {
  const std::string first_read = "B" + Repeat("KA", 63);  // 127 bytes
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
      {"a full read, then the line end", {{first_read + "K"}, {"\n"}}, first_read + "K"},
      {"a line of many reads", {{Repeat("KA", 1000) + "\n"}}, Repeat("KA", 1000)},
      {"a read fails after bytes arrived",
       {{"KA"}, {"", kIoDevice}},
       "",
       Failure::kRead,
       kIoDevice},
      {"a broken pipe ends the input", {{"KA"}, {"", kBrokenPipe}}, "KA"},
      {"a read fails after a CR", {{"KA\r"}, {"", kIoDevice}}, "", Failure::kRead, kIoDevice},
      {"nothing is read after the line end", {{"KA\n"}, {"", kIoDevice}}, "KA"},
  };
}

void ExpectReading(const LineCase& c, const std::vector<ReadStep>& reads) {
  ScriptedConsoleInput input{ScriptedReads(reads)};
  ByteBuffer line;
  const LineReading reading = ReadFirstLine(input, line);
  EXPECT_EQ(reading.failure, c.failure);
  EXPECT_EQ(reading.code, c.code);
  if (c.failure == Failure::kNone) {
    EXPECT_EQ(std::string(line.data, line.size), c.line);
  }
  Release(line);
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
  for (std::size_t at = 0; at < kLineReadSize; ++at) {
    SCOPED_TRACE(at);
    std::string read = block;
    read[at] = '\x1a';
    ScriptedConsoleInput input{ScriptedReads({{block}, {read}, {"never read"}})};
    ByteBuffer line;
    EXPECT_EQ(ReadFirstLine(input, line).failure, Failure::kNone);
    EXPECT_EQ(std::string(line.data, line.size), block + block.substr(0, at));
    EXPECT_EQ(input.reads.reads(), 2u);
    Release(line);
  }
}

TEST(FirstLine, ReadsAtMostOneBlockAtATime) {
  ScriptedConsoleInput input{ScriptedReads({{Repeat("K", 1000)}})};
  ByteBuffer line;
  ReadFirstLine(input, line);
  // 1000 bytes in reads of 128, then the end of input.
  EXPECT_EQ(input.reads.reads(), 9u);
  Release(line);
}

// Looking into the input changes only how many reads there are: what is
// taken is what reads of kLineReadSize take.
TEST(FirstLine, TakesTheBlocksBeforeTheLineEndInOneRead) {
  struct Case {
    const char* what;
    std::string input;
    std::size_t taken;
    std::size_t reads;
  };
  const std::string before = Repeat("KA", 350);  // 700 bytes
  const Case cases[] = {
      {"line end in the sixth block", before + "\n" + Repeat("K", 500), 768, 2},
      {"CR LF across blocks", Repeat("K", 127) + "\r\n" + Repeat("K", 500), 256, 2},
      {"line end in the first block", "KAB\n" + Repeat("K", 500), 128, 1},
      {"no line end", before, 700, 3},
      {"SUB", before + "\x1a" + Repeat("K", 500), 768, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPipeInput input{{ScriptedReads({{c.input}})}, ""};
    ByteBuffer line;
    EXPECT_EQ(ReadFirstLine(input, line).failure, Failure::kNone);
    ScriptedConsoleInput plain{ScriptedReads({{c.input}})};
    ByteBuffer plain_line;
    ReadFirstLine(plain, plain_line);
    EXPECT_EQ(std::string(line.data, line.size), std::string(plain_line.data, plain_line.size));
    EXPECT_EQ(input.reads.taken(), c.taken);
    EXPECT_EQ(plain.reads.taken(), c.taken);
    EXPECT_EQ(input.reads.reads(), c.reads);
    Release(line);
    Release(plain_line);
  }
}

TEST(FirstLine, WhatTheLookShowsIsOnlyAdvice) {
  // Another reader took what was shown; the reads bring a line end.
  ScriptedPipeInput input{{ScriptedReads({{"KAB\n" + Repeat("K", 2000)}})}, Repeat("KA", 1000)};
  ByteBuffer line;
  EXPECT_EQ(ReadFirstLine(input, line).failure, Failure::kNone);
  EXPECT_EQ(std::string(line.data, line.size), "KAB");
  Release(line);
}

}  // namespace
