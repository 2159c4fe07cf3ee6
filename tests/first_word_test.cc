#include "wordcheck/first_word.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scripted_input.h"
#include "tests/words.h"

namespace {

using namespace std::string_literals;
using Failure = WordReading::Failure;

struct WordCase {
  const char* what;
  std::vector<ReadStep> reads;
  std::string word;  // what lands in buf before its terminator
  std::size_t given_back = 0;
  Failure failure = Failure::kNone;
  std::uint32_t error = 0;
};

std::vector<WordCase> Cases() {
  const std::string long_word = Repeat("KA", 100000);
  return {
      {"word in one read", {{"  KAB KA\n"}}, "KAB", 4},
      {"white space across reads", {{"  "}, {"\t\n"}, {"\v\f\r KA"}, {"B\nmore"}}, "KAB", 5},
      {"word across reads", {{"K"}, {"A"}, {"B"}}, "KAB"},
      {"white space opening the next read ends the word", {{"KA"}, {" B"}}, "KA", 2},
      {"NUL is a word character", {{"KA\0AA x"s}}, "KA\0AA"s, 2},
      {"bytes from 0x80 are word characters", {{"K\xA0\x85 "}}, "K\xA0\x85", 1},
      {"empty input", {}, ""},
      {"only white space", {{" "}, {"\n\r\n"}}, ""},
      {"longer than one read", {{long_word + " x"}}, long_word, 2},
      {"a read fails after some of the word", {{" KA"}, {"", EIO}}, "", 0, Failure::kRead, EIO},
      {"a read fails in the leading white space",
       {{"  "}, {"", EBADF}},
       "",
       0,
       Failure::kRead,
       EBADF},
      {"nothing is read after the byte that ends the word", {{"KA "}, {"", EIO}}, "KA", 1},
  };
}

void ExpectReading(const WordCase& c, const std::vector<ReadStep>& reads, std::size_t given_back) {
  ScriptedInput input{ScriptedReads(reads)};
  ByteBuffer buf;
  const WordReading reading = ReadFirstWord(input, buf);
  EXPECT_EQ(reading.failure, c.failure);
  EXPECT_EQ(reading.error, c.error);
  if (c.failure == Failure::kNone) {
    EXPECT_EQ(std::string(buf.data, buf.size), c.word);
    EXPECT_EQ(buf.data[buf.size], '\0');
  }
  EXPECT_EQ(input.given_back, given_back);
  Release(buf);
}

TEST(FirstWord, ReadsTheWordWhereverTheReadsEnd) {
  for (const WordCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    ExpectReading(c, c.reads, c.given_back);
    SCOPED_TRACE("one byte at a time");
    // The last read is then the byte after the word, if any: it goes back.
    ExpectReading(c, OneByteAtATime(c.reads), c.given_back > 0 ? 1 : 0);
  }
}

TEST(FirstWord, AFailedGiveBackIsAFailure) {
  ScriptedInput input{.reads = ScriptedReads({{"KA B"}}), .give_back_error = ESPIPE};
  ByteBuffer buf;
  const WordReading reading = ReadFirstWord(input, buf);
  EXPECT_EQ(reading.failure, Failure::kGiveBack);
  EXPECT_EQ(reading.error, ErrnoValue(ESPIPE));
  Release(buf);
}

// Of a pipe or a terminal, what was read is gone anyway, and each is read
// in blocks of 64 KiB as a file is; only an input whose offset cannot be
// told is read one byte at a time, so that it is left just after the byte
// that ends the word.
TEST(FirstWord, GivesBackOnlyWhatCanBeGivenBack) {
  struct Case {
    std_input::Kind kind;
    std::vector<std::size_t> asked;
    std::size_t taken;
    std::size_t given_back;
  };
  const Case cases[] = {
      {std_input::Kind::kMovable, {std_input::kBlockReadSize}, 8, 4},
      {std_input::Kind::kPipe, {std_input::kBlockReadSize}, 8, 0},
      {std_input::Kind::kStream, {std_input::kBlockReadSize}, 8, 0},
      {std_input::Kind::kUntold, {1, 1, 1, 1, 1}, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    ScriptedInput input{.reads = ScriptedReads({{" KAB KA\n"}}), .kind = c.kind};
    ByteBuffer buf;
    EXPECT_EQ(ReadFirstWord(input, buf).failure, Failure::kNone);
    EXPECT_EQ(std::string(buf.data, buf.size), "KAB");
    EXPECT_EQ(input.reads.asked(), c.asked);
    EXPECT_EQ(input.reads.taken(), c.taken);
    EXPECT_EQ(input.given_back, c.given_back);
    Release(buf);
  }
}

}  // namespace
