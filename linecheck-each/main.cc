#include <cstddef>
#include <cstdint>

#include "linecheck-each/every_line.h"
#include "messages/complain.h"
#include "platform/console.h"
#include "platform/console_input.h"
#include "platform/std_input.h"

namespace {

constexpr const char* kProgram = "linecheck-each";

// Standard input through the console's handle, as linecheck reads it, its
// failures in the C library's numbers, in whose words the messages tell
// them; a pipe is widened, so that reading keeps up with its writer.
// Answers go through the console's handle, as linecheck's do, and messages
// through messages/, on standard error's text stream, as wordcheck's do:
// one family of messages for the two programs.
struct StandardInput : console::StandardInputIn<console::ErrorNumbers::kCLibrary> {
  std_input::Kind Kind() {
    const std_input::Kind kind = StandardInputIn::Kind();
    if (kind == std_input::Kind::kPipe) std_input::WidenPipe(handle);
    return kind;
  }
};

}  // namespace

int main() {
  StandardInput input{console::GetStdHandle(console::StdHandle::kInput)};
  if (input.handle == console::kInvalidHandle) {
    return Complain(kProgram, "read error", console::ErrnoOfLastError());
  }
  const console::Handle output = console::GetStdHandle(console::StdHandle::kOutput);
  const int unopened_output = output == console::kInvalidHandle ? console::ErrnoOfLastError() : 0;
  Answers answers(
      [&](const char* data, std::size_t size) -> std::uint32_t {
        if (unopened_output != 0) return static_cast<std::uint32_t>(unopened_output);
        if (console::WriteFile(output, data, size)) return 0;
        return static_cast<std::uint32_t>(console::ErrnoOfLastError());
      },
      console::TextLineEnd());
  const EachReading reading = AnswerEveryLine(input, answers);
  switch (reading.failure) {
    case EachReading::Failure::kRead:
      return Complain(kProgram, "read error", static_cast<int>(reading.error));
    case EachReading::Failure::kGiveBack:
      return Complain(kProgram, "seek error", static_cast<int>(reading.error));
    case EachReading::Failure::kWrite:
      return EndAfterFailedWrite(kProgram, static_cast<int>(reading.error));
    case EachReading::Failure::kNone: break;
  }
  return 0;
}
