// The reading of every line, fed by the fuzzer's choice of input and of how
// it arrives, against the plain statement of every line.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scripted_delivery.h"
#include "linecheck-each/every_line.h"
#include "platform/console_input.h"
#include "rule/line_block.h"
#include "tests/console_errors.h"
#include "tests/words.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string AnswersByDefinition(std::string_view in) {
  std::string answers;
  for (const std::string& line : EveryLineByDefinition(in)) {
    answers += std::to_string(ErrWordByDefinition(line)) + "\n";
  }
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Pieces of up to 64 bytes, so that lines end anywhere in them.
  const Delivery delivery = Deliver(data, size, 64);
  const std::string& in = delivery.delivered;
  const std::size_t sub = in.find('\x1a');
  // A read that fails before a SUB ends the input fails the run, unless it
  // is a broken pipe: the lines that ended before it are answered.
  const bool fails = sub == std::string::npos && delivery.error != 0 && delivery.error != EPIPE;
  const std::string expected =
      fails ? AnswersByDefinition(in.substr(0, in.rfind('\n') + 1)) : AnswersByDefinition(in);

  // Each form on the whole input as one block, where its chunks follow one
  // another as they do in a block read whole.
  const LinesRun whole = RunByDefinition(in, 0);
  for (const rule::LineForm& form : rule::LineForms()) {
    if (!form.runs_here) continue;
    std::vector<std::uint32_t> room(in.size() + 65);
    const rule::LineRun run = form.check(in.data(), 0, in.size(), room.data(), room.size());
    room.resize(run.count);
    Check(!run.full && LinesRun{room, run.end} == whole);
  }

  for (const rule::LineForm& form : rule::LineForms()) {
    if (!form.runs_here) continue;
    for (const std_input::Kind kind :
         {std_input::Kind::kStream, std_input::Kind::kPipe, std_input::Kind::kMovable}) {
      ScriptedInput input{ScriptedReads(delivery.steps), kind, ConsoleError, console::FailedRead};
      std::string written;
      Answers answers(
          [&written](const char* bytes, std::size_t n) -> std::uint32_t {
            written.append(bytes, n);
            return 0;
          },
          "\n");
      const EachReading reading = AnswerEveryLine(input, answers, form);
      Check(written == expected);
      if (fails) {
        Check(reading.failure == EachReading::Failure::kRead);
        Check(reading.error == ConsoleError(delivery.error));
      } else {
        Check(reading.failure == EachReading::Failure::kNone);
      }
      // A file is left just after its SUB.
      if (kind == std_input::Kind::kMovable && sub != std::string::npos)
        Check(input.kept() == sub + 1);
    }
  }
  return 0;
}
