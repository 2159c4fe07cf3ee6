#include "linecheck-each/every_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "tests/scripted_input.h"
#include "tests/words.h"

namespace {

using namespace std::string_literals;
using Failure = EachReading::Failure;
using std_input::Kind;

// The answers the plain statement gives for `in`, each with its line feed.
std::string AnswersByDefinition(std::string_view in) {
  std::string answers;
  for (const std::string& line : EveryLineByDefinition(in)) {
    answers += std::to_string(ErrWordByDefinition(line)) + "\n";
  }
  return answers;
}

// What a run wrote, and in how many writes, each after how many reads.
struct Written {
  std::string bytes;
  std::vector<std::size_t> reads_before_each_write;
  int fail_at_write = -1;  // the write of that index fails, with ENOSPC
};

struct Outcome {
  EachReading reading;
  Written written;
  std::size_t reads;
  std::size_t given_back;
};

Outcome AnswerAll(std::vector<ReadStep> reads, Kind kind, int fail_at_write = -1,
                  int give_back_error = 0, const rule::LineForm& form = rule::ChosenLineForm()) {
  ScriptedInput input{
      .reads = ScriptedReads(std::move(reads)), .kind = kind, .give_back_error = give_back_error};
  Written written{.bytes = "", .reads_before_each_write = {}, .fail_at_write = fail_at_write};
  Answers answers(
      [&](const char* data, std::size_t size) -> std::uint32_t {
        if (static_cast<int>(written.reads_before_each_write.size()) == written.fail_at_write) {
          return ENOSPC;
        }
        written.reads_before_each_write.push_back(input.reads.reads());
        written.bytes.append(data, size);
        return 0;
      },
      "\n");
  const EachReading reading = AnswerEveryLine(input, answers, form);
  return {reading, written, input.reads.reads(), input.given_back};
}

constexpr Kind kKinds[] = {Kind::kStream, Kind::kPipe, Kind::kMovable};

struct EachCase {
  const char* what;
  std::vector<ReadStep> reads;
  std::string answers;
};

TEST(AnswerEveryLine, AnswersEachLineAsTheStatementSays) {
  const std::string long_line = Repeat("KA", 100000);
  const std::vector<EachCase> cases = {
      {"the lines of the manual's example", {{"KAB\nK\n\nKA\r\nKKA"}}, "3\n1\n0\n0\n2\n"},
      {"an empty input", {}, ""},
      {"an input that ends after a line end", {{"KA\n"}}, "0\n"},
      {"an empty line", {{"\n"}}, "0\n"},
      {"a lone SUB", {{"\x1a"}}, ""},
      {"SUB after a line end", {{"K\n\x1a"}}, "1\n"},
      {"SUB ends the last line", {{"KK\x1a\nKAB\n"}}, "2\n"},
      {"SUB ends a last line with many bytes after it",
       {{"KK\x1a" + Repeat("KA", 10) + "\n"}},
       "2\n"},
      {"short lines with many bytes after them",
       {{"KAB\nK\n\nKA\r\nKKA\n" + Repeat("KAKB\n", 5) + "AB"}},
       "3\n1\n0\n0\n2\n0\n0\n0\n0\n0\n2\n"},
      {"a last line without its end", {{"KK"}}, "2\n"},
      {"a last lone CR adds no line", {{"K\n\r"}}, "1\n"},
      {"lone CRs are dropped", {{"K\rA\rB\r\n"}}, "3\n"},
      {"CR at the end of a read, LF at the start of the next", {{"KA\r"}, {"\nB\n"}}, "0\n0\n"},
      {"a line across reads", {{"KAKA"}, {"KAKB"}, {"\n"}}, "0\n"},
      {"an offence right after a read's end", {{"KA"}, {"A\n"}}, "3\n"},
      {"NUL inside a line", {{"A\0K\n\0\0\n"s}}, "2\n2\n"},
      {"blanks are kept", {{" KA\n"}}, "0\n"},
      {"a line longer than a block", {{long_line + "B\nK\n"}}, "200001\n1\n"},
      // A line going on from a read before, whose next read begins with a
      // whole chunk of 64 bytes, which may be passed over.
      {"an offence in a whole chunk of a line going on",
       {{"KBA"}, {Repeat("KA", 31) + "KK\n"}},
       "67\n"},
      {"the character after such a chunk, tested after its last two",
       {{"KBA"}, {Repeat("KA", 31) + "KBA\n"}},
       "0\n"},
      {"interrupted and late reads",
       {{"KA"}, {"", EINTR}, {"B\n"}, {"", EAGAIN}, {"K\n"}},
       "3\n1\n"},
  };
  for (const EachCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string delivered;
    for (const ReadStep& step : c.reads) delivered += step.bytes;
    ASSERT_EQ(AnswersByDefinition(delivered), c.answers);
    for (const Kind kind : kKinds) {
      for (const auto& reads : {c.reads, OneByteAtATime(c.reads)}) {
        const Outcome run = AnswerAll(reads, kind);
        EXPECT_EQ(run.reading.failure, Failure::kNone);
        EXPECT_EQ(run.written.bytes, c.answers);
      }
    }
  }
}

// Random inputs over the bytes that matter, split at random points, read
// with each form of the check of whole lines.
TEST(AnswerEveryLine, RandomInputsInRandomReadsMatchTheStatement) {
  std::mt19937 random(25);
  const std::string alphabet = "KAB\n\r\x1a\0"s;
  for (int round = 0; round < 2000; ++round) {
    std::string in;
    const std::size_t size = random() % 600;
    for (std::size_t i = 0; i < size; ++i) {
      // SUB seldom, so that most inputs run on past many lines.
      const char c = alphabet[random() % alphabet.size()];
      in += c == '\x1a' && random() % 8 != 0 ? 'K' : c;
    }
    std::vector<ReadStep> reads;
    for (std::size_t at = 0; at < in.size();) {
      // Half the rounds in small reads, half in reads of many lines.
      const std::size_t piece = 1 + random() % (round % 2 == 0 ? 16 : 600);
      reads.push_back({in.substr(at, piece)});
      at += piece;
    }
    for (const rule::LineForm& form : rule::LineForms()) {
      if (!form.runs_here) continue;
      for (const Kind kind : kKinds) {
        const Outcome run = AnswerAll(reads, kind, -1, 0, form);
        ASSERT_EQ(run.written.bytes, AnswersByDefinition(in))
            << form.name << " " << testing::PrintToString(in);
      }
    }
  }
}

TEST(AnswerEveryLine, AFailedReadComesAfterTheAnswersOfCompleteLines) {
  for (const Kind kind : kKinds) {
    const Outcome run = AnswerAll({{"KAB\nK"}, {"A\n"}, {"KK"}, {"", EIO}, {"K\n"}}, kind);
    EXPECT_EQ(run.reading.failure, Failure::kRead);
    EXPECT_EQ(run.reading.error, static_cast<std::uint32_t>(EIO));
    EXPECT_EQ(run.written.bytes, "3\n0\n");
    EXPECT_EQ(run.reads, 4u) << "no read after the failure";
  }
}

TEST(AnswerEveryLine, AFailedWriteEndsTheRunWithoutReadingOn) {
  for (const Kind kind : kKinds) {
    const Outcome run = AnswerAll({{"KAB\n"}, {"K\n"}, {"A\n"}}, kind, 0);
    EXPECT_EQ(run.reading.failure, Failure::kWrite);
    EXPECT_EQ(run.reading.error, static_cast<std::uint32_t>(ENOSPC));
    // A file holds its answers until the end; anything else writes them
    // before the second read, which is not made.
    EXPECT_EQ(run.reads, kind == Kind::kMovable ? 4u : 1u);
  }
  // Writing the answers before a failed read fails too: that is reported.
  const Outcome run = AnswerAll({{"KAB\n"}, {"", EIO}}, Kind::kMovable, 0);
  EXPECT_EQ(run.reading.failure, Failure::kWrite);
}

// A writer that waits for each answer before it writes the next line gets
// it: every read that may wait comes after the answers so far were
// written. A file's answers are held, as its reads never wait.
TEST(AnswerEveryLine, AnswersHeldAreWrittenBeforeEveryReadThatMayWait) {
  const std::vector<ReadStep> reads = {{"KAB\n"}, {"K\nA"}, {"\n"}, {"KK"}};
  for (const Kind kind : {Kind::kStream, Kind::kPipe}) {
    const Outcome run = AnswerAll(reads, kind);
    EXPECT_EQ(run.written.bytes, "3\n1\n0\n2\n");
    EXPECT_EQ(run.written.reads_before_each_write, (std::vector<std::size_t>{1, 2, 3, 5}));
  }
  const Outcome run = AnswerAll(reads, Kind::kMovable);
  EXPECT_EQ(run.written.reads_before_each_write, std::vector<std::size_t>{5});
}

TEST(AnswerEveryLine, AFileIsLeftJustAfterItsSub) {
  const Outcome file = AnswerAll({{"KA\nK\x1a"
                                   "AB\nKK\n"}},
                                 Kind::kMovable);
  EXPECT_EQ(file.written.bytes, "0\n1\n");
  EXPECT_EQ(file.given_back, 6u);
  EXPECT_EQ(file.reads, 1u) << "nothing is read after the SUB";
  const Outcome pipe = AnswerAll({{"KA\nK\x1a"
                                   "AB\nKK\n"}},
                                 Kind::kPipe);
  EXPECT_EQ(pipe.given_back, 0u);
}

// The line that the SUB ended is answered before the failed give-back is
// returned, as its own failure, apart from a read's.
TEST(AnswerEveryLine, AFailedGiveBackComesAfterTheAnswerOfTheSubsLine) {
  const Outcome run = AnswerAll({{"KA\nK\x1a"
                                  "KKKK\n"}},
                                Kind::kMovable, -1, EIO);
  EXPECT_EQ(run.reading.failure, Failure::kGiveBack);
  EXPECT_EQ(run.reading.error, static_cast<std::uint32_t>(EIO));
  EXPECT_EQ(run.written.bytes, "0\n1\n");
  EXPECT_EQ(run.reads, 1u);
}

TEST(AnswerEveryLine, ManyAnswersFromOneBlockAreAllWritten) {
  // 64 KiB of empty lines: 128 KiB of answers, more than the answers held.
  const std::string in(std_input::kBlockReadSize, '\n');
  std::string expected;
  for (std::size_t i = 0; i < in.size(); ++i) expected += "0\n";
  const Outcome run = AnswerAll({{in}}, Kind::kMovable);
  EXPECT_EQ(run.written.bytes, expected);
  // When a write of the answers held fails, the block's other lines go
  // unanswered and nothing more is read.
  const Outcome failed = AnswerAll({{in}, {"K\n"}}, Kind::kMovable, 1);
  EXPECT_EQ(failed.reading.failure, Failure::kWrite);
  EXPECT_EQ(failed.reads, 1u);
  EXPECT_LE(failed.written.bytes.size(), expected.size() / 2);
}

}  // namespace
