// Each reading asks what its input is once, whatever number of reads it
// makes: a probe made again for each read could change its answer halfway.
// A seccomp filter, which keeps no count of the calls it sees, cannot show
// this; the scripted inputs count the questions.

#include <gtest/gtest.h>

#include <string>

#include "linecheck/first_line.h"
#include "tests/scripted_input.h"
#include "tests/words.h"
#include "wordcheck/first_word.h"

namespace {

struct CountsProbes : ScriptedInput {
  int probes = 0;
  std_input::Kind Kind() {
    ++probes;
    return ScriptedInput::Kind();
  }
};

// Many reads: a word of 200,000 bytes, read in blocks or a byte at a time,
// and a line of 1,000 bytes that arrives a byte at a time.
TEST(Probe, EachReadingAsksOnce) {
  using std_input::Kind;
  for (const Kind kind : {Kind::kMovable, Kind::kPipe, Kind::kStream, Kind::kUntold}) {
    SCOPED_TRACE(static_cast<int>(kind));
    {
      CountsProbes input{
          {.reads = ScriptedReads({{Repeat("KA", 100000) + " more"}}), .kind = kind}};
      ByteBuffer buf;
      EXPECT_EQ(ReadFirstWord(input, buf).failure, WordReading::Failure::kNone);
      EXPECT_EQ(input.probes, 1) << "wordcheck";
      Release(buf);
    }
    CountsProbes input{
        {.reads = ScriptedReads(OneByteAtATime({{Repeat("KA", 500) + "\nmore"}})), .kind = kind}};
    ByteBuffer line;
    EXPECT_EQ(ReadFirstLine(input, line).failure, LineReading::Failure::kNone);
    EXPECT_EQ(input.probes, 1) << "linecheck";
    Release(line);
  }
}

}  // namespace
