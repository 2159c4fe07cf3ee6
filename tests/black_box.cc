#include "tests/black_box.h"

#include <gtest/gtest.h>

#include "tests/words.h"

void ExpectAnswer(const ChildResult& result, const std::string& answer) {
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.out, answer);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 0);
}

void ExpectAnswers(const ChildSetup& program, const std::vector<AnswerCase>& cases,
                   InputFrom from) {
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    ChildSetup setup = program;
    if (from == InputFrom::kPipe) {
      setup.input = c.input;
      ExpectAnswer(RunChild(setup), c.output);
    } else {
      TempFile file(c.input);
      OpenFile input(file.path());
      setup.input_fd = input.fd();
      ExpectAnswer(RunChild(setup), c.output);
    }
  }
}

void ExpectFailures(std::vector<FaultCase>& cases) {
  for (FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.setup.input_fd < 0 && !c.setup.close_input) c.setup.input = "KAB\n";
    const ChildResult result = RunChild(c.setup);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code, 1);
  }
}

ChildResult RunWithTooLittleMemory(const ChildSetup& program) {
  TempFile file(Repeat("KA", 64 << 20));
  OpenFile input(file.path());
  ChildSetup setup = program;
  setup.input_fd = input.fd();
  setup.address_space_limit = 64 << 20;
  return RunChild(setup);
}
