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
constexpr std::uint32_t kInvalidParameter = 87;

struct LineCase {
  const char* what;
  std::vector<ReadStep> reads;
  std::string line;
  Failure failure = Failure::kNone;
  std::uint32_t code = 0;
};

std::vector<LineCase> Cases() {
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

using console::InputKind;
constexpr InputKind kKinds[] = {InputKind::kStream, InputKind::kPipe, InputKind::kMovable};

const char* NameOf(InputKind kind) {
  switch (kind) {
    case InputKind::kMovable: return "file";
    case InputKind::kPipe: return "pipe";
    case InputKind::kStream: return "terminal";
    case InputKind::kUntold: return "untold offset";
  }
  return "";
}

// A file's failed block read is tried again: a read that fails there fails
// twice.
std::vector<ReadStep> AsTheKindFails(const std::vector<ReadStep>& reads, InputKind kind) {
  if (kind != InputKind::kMovable) return reads;
  std::vector<ReadStep> doubled;
  for (const ReadStep& step : reads) {
    doubled.push_back(step);
    if (step.error != 0) doubled.push_back(step);
  }
  return doubled;
}

void ExpectReading(const LineCase& c, const std::vector<ReadStep>& reads) {
  for (const InputKind kind : kKinds) {
    SCOPED_TRACE(NameOf(kind));
    ScriptedConsoleInput input{.reads = ScriptedReads(AsTheKindFails(reads, kind)), .kind = kind};
    ByteBuffer line;
    const LineReading reading = ReadFirstLine(input, line);
    EXPECT_EQ(reading.failure, c.failure);
    EXPECT_EQ(reading.code, c.code);
    if (c.failure == Failure::kNone) {
      EXPECT_EQ(std::string(line.data, line.size), c.line);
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
  for (std::size_t at = 0; at < kLineReadSize; ++at) {
    SCOPED_TRACE(at);
    std::string read = block;
    read[at] = '\x1a';
    ScriptedConsoleInput input{.reads = ScriptedReads({{block}, {read}, {"never read"}})};
    ByteBuffer line;
    EXPECT_EQ(ReadFirstLine(input, line).failure, Failure::kNone);
    EXPECT_EQ(std::string(line.data, line.size), block + block.substr(0, at));
    EXPECT_EQ(input.reads.reads(), 2u);
    Release(line);
  }
}

TEST(FirstLine, ReadsAtMostOneBlockAtATime) {
  ScriptedConsoleInput input{.reads = ScriptedReads({{Repeat("K", 1000)}})};
  ByteBuffer line;
  ReadFirstLine(input, line);
  // 1000 bytes in reads of 128, then the end of input.
  EXPECT_EQ(input.reads.reads(), 9u);
  Release(line);
}

// Looking into a pipe and reading a file in large blocks change only how
// many reads there are: what is kept of the input is what reads of
// kLineReadSize take.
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
  const Case cases[] = {
      {"line end in the sixth block", {{before + "\n" + after}}, before, 768, {6, 2, 1}},
      {"CR LF across blocks",
       {{Repeat("K", 127) + "\r\n" + after}},
       Repeat("K", 127),
       256,
       {2, 2, 1}},
      {"line end in the first block", {{"KAB\n" + after}}, "KAB", 128, {1, 1, 1}},
      {"no line end", {{before}}, before, 700, {7, 3, 2}},
      {"SUB", {{before + "\x1a" + after}}, before, 768, {6, 2, 1}},
      {"the line end arrives late", {{before}, {"\n" + after}}, before, 828, {7, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t k = 0; k < std::size(kKinds); ++k) {
      SCOPED_TRACE(NameOf(kKinds[k]));
      ScriptedConsoleInput input{.reads = ScriptedReads(c.arrivals), .kind = kKinds[k]};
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
  ScriptedConsoleInput input{.reads = ScriptedReads({{"KAB\n" + Repeat("K", 1000)}}),
                             .kind = InputKind::kMovable};
  ByteBuffer line;
  EXPECT_EQ(ReadFirstLine(input, line).failure, Failure::kNone);
  EXPECT_EQ(input.given_back, 1004u - 128u);
  Release(line);

  ScriptedConsoleInput failing{.reads = ScriptedReads({{"KAB\n" + Repeat("K", 1000)}}),
                               .kind = InputKind::kMovable,
                               .give_back_error = kInvalidParameter};
  const LineReading reading = ReadFirstLine(failing, line);
  EXPECT_EQ(reading.failure, Failure::kRead);
  EXPECT_EQ(reading.code, kInvalidParameter);
  Release(line);
}

TEST(FirstLine, AFailedBlockReadIsTriedAgainAsA128ByteRead) {
  const std::string input = "KAB\n" + Repeat("K", 1000);
  struct Case {
    const char* what;
    InputKind kind;
    std::vector<ReadStep> reads;
    Failure failure;
    std::size_t kept;
    std::size_t reads_made;
  };
  const Case cases[] = {
      {"the retry succeeds",
       InputKind::kMovable,
       {{"", kIoDevice}, {input}},
       Failure::kNone,
       128,
       2},
      {"the retry fails too",
       InputKind::kMovable,
       {{"", kIoDevice}, {"", kIoDevice}, {input}},
       Failure::kRead,
       0,
       2},
      {"a read of 128 bytes is not tried again",
       InputKind::kStream,
       {{"", kIoDevice}, {input}},
       Failure::kRead,
       0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedConsoleInput scripted{.reads = ScriptedReads(c.reads), .kind = c.kind};
    ByteBuffer line;
    const LineReading reading = ReadFirstLine(scripted, line);
    EXPECT_EQ(reading.failure, c.failure);
    EXPECT_EQ(scripted.kept(), c.kept);
    EXPECT_EQ(scripted.reads.reads(), c.reads_made);
    if (c.failure == Failure::kNone) {
      EXPECT_EQ(std::string(line.data, line.size), "KAB");
    } else {
      EXPECT_EQ(reading.code, kIoDevice);
    }
    Release(line);
  }
}

TEST(FirstLine, WhatTheLookShowsIsOnlyAdvice) {
  // Another reader took what was shown; the reads bring a line end.
  ScriptedConsoleInput input{.reads = ScriptedReads({{"KAB\n" + Repeat("K", 2000)}}),
                             .kind = InputKind::kPipe,
                             .shown = Repeat("KA", 1000)};
  ByteBuffer line;
  EXPECT_EQ(ReadFirstLine(input, line).failure, Failure::kNone);
  EXPECT_EQ(std::string(line.data, line.size), "KAB");
  Release(line);
}

}  // namespace
