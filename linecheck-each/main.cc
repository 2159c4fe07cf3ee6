#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "linecheck-each/every_line.h"
#include "messages/complain.h"
#include "platform/console.h"
#include "platform/console_input.h"
#include "platform/std_input.h"

namespace {

constexpr const char* kProgram = "linecheck-each";

// Standard input through the console's handle, as linecheck reads it, with
// the C library's error numbers, in whose words the messages tell them. A
// pipe is widened, so that reading keeps up with its writer.
struct StandardInput : console::StandardInput {
  std_input::Kind Kind() {
    const std_input::Kind kind = console::StandardInput::Kind();
    if (kind == std_input::Kind::kPipe) std_input::WidenPipe(handle);
    return kind;
  }
  std_input::Result Read(char* into, std::size_t size) {
    return InCLibraryNumbers(console::StandardInput::Read(into, size));
  }
  std_input::Result GiveBack(std::size_t count) {
    return InCLibraryNumbers(console::StandardInput::GiveBack(count));
  }
  static std_input::Result InCLibraryNumbers(std_input::Result result) {
    if (result.failed) result.error = static_cast<std::uint32_t>(console::ErrnoOfLastError());
    return result;
  }
};

}  // namespace

int main() {
  StandardInput input{{console::GetStdHandle(console::StdHandle::kInput)}};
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
    case EachReading::Failure::kWrite:
      // A reader that has gone ends the run without a message, as SIGPIPE
      // ends it where that signal is not ignored.
      if (reading.error == EPIPE) return 1;
      return Complain(kProgram, "write error", static_cast<int>(reading.error));
    case EachReading::Failure::kNone: break;
  }
  return 0;
}
