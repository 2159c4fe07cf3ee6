// The first-line reading, fed by the fuzzer's choice of input and of how it
// arrives, against the reading rules stated once more in plain form.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scripted_delivery.h"
#include "linecheck/first_line.h"
#include "platform/console_input.h"
#include "rule/err_word.h"
#include "tests/console_errors.h"
#include "tests/words.h"

namespace {

struct Expected {
  bool fails;
  std::string line;
};

// The line of what arrived. When no line end ended it, the reading needs
// the read that failed; a broken pipe there is the end of the input.
Expected FirstLine(const std::string& in, int error) {
  const FirstLineByDefinition first = LineByDefinition(in);
  return {!first.ended && error != 0 && error != EPIPE, first.line};
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Delivery delivery = Deliver(data, size, kLineReadSize);
  const Expected expected = FirstLine(delivery.delivered, delivery.error);

  // Read as it comes, through the look, which may take whole blocks at
  // once but never more in all, and as a file, whose failed block reads are
  // tried again: a failing read in the script fails both.
  // A look shows what the reads would hand out, and a file gives back what
  // it read past the line.
  struct Run {
    ScriptedInput input;
    ByteBuffer line{};
    LineReading reading{};
  };
  Run runs[] = {
      {{ScriptedReads(delivery.steps), std_input::Kind::kStream, ConsoleError,
        console::FailedRead}},
      {{ScriptedReads(delivery.steps), std_input::Kind::kPipe, ConsoleError, console::FailedRead}},
      {{ScriptedReads(FailuresTwice(delivery.steps)), std_input::Kind::kMovable, ConsoleError,
        console::FailedRead}}};
  for (Run& run : runs) run.reading = ReadFirstLine(run.input, run.line);

  const Run& plain = runs[0];
  const std::string_view read(plain.line.data, plain.line.size);
  if (expected.fails) {
    Check(plain.reading.failure == LineReading::Failure::kRead);
    Check(plain.reading.code == ConsoleError(delivery.error));
  } else {
    Check(plain.reading.failure == LineReading::Failure::kNone);
    Check(read == expected.line);
    Check(plain.reading.position == ErrWordByDefinition(expected.line));
  }
  for (const Run& run : runs) {
    Check(run.reading.failure == plain.reading.failure && run.reading.code == plain.reading.code);
    Check(std::string_view(run.line.data, run.line.size) == read || expected.fails);
    Check(run.input.kept() == plain.input.kept());
  }
  for (Run& run : runs) Release(run.line);
  return 0;
}
