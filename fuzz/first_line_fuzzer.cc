// The first-line reading, fed by the fuzzer's choice of input and of how it
// arrives, against the reading rules stated once more in plain form.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/scripted_delivery.h"
#include "linecheck/first_line.h"
#include "platform/posix_io.h"
#include "rule/err_word.h"
#include "tests/console_errors.h"
#include "tests/words.h"

namespace {

struct Input {
  ScriptedReads reads;
  std::uint32_t error = 0;
  bool Read(char* into, std::size_t size, std::size_t* got) {
    const ssize_t n = posix_io::ReadSome(0, into, size, ScriptedCalls{reads});
    if (n < 0) error = ConsoleError(errno, false);
    *got = n < 0 ? 0 : static_cast<std::size_t>(n);
    return n >= 0;
  }
  std::uint32_t LastError() { return error; }
};

// The same, on a pipe it can look into: the look shows what the reads would
// hand out.
struct PipeInput : Input {
  std::size_t Peek(char* into, std::size_t size) {
    const std::string pending = reads.Pending();
    const std::size_t n = std::min(pending.size(), size);
    std::memcpy(into, pending.data(), n);
    return n;
  }
};

struct Expected {
  bool fails;
  std::string line;
};

// The line: up to its first LF, CR LF or SUB, without its CRs. When what
// arrived holds none of them, or ends in a CR, the reading needs the read
// that failed; a broken pipe there is the end of the input.
Expected FirstLine(const std::string& in, int error) {
  const bool failed = error != 0 && error != EPIPE;
  std::string line;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '\n' || c == '\x1a') return {false, line};
    if (c == '\r') {
      if (i + 1 == in.size()) return {failed, line};
      if (in[i + 1] == '\n') return {false, line};
      continue;
    }
    line += c;
  }
  return {failed, line};
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Delivery delivery = Deliver(data, size, kLineReadSize);
  const Expected expected = FirstLine(delivery.delivered, delivery.error);

  // Read as it comes, and read through the look, which may take whole
  // blocks at once but never more in all.
  Input input{ScriptedReads(delivery.steps)};
  PipeInput pipe{{ScriptedReads(delivery.steps)}};
  ByteBuffer line;
  ByteBuffer piped;
  const LineReading reading = ReadFirstLine(input, line);
  const LineReading piped_reading = ReadFirstLine(pipe, piped);
  const std::string_view read(line.data, line.size);
  if (expected.fails) {
    Check(reading.failure == LineReading::Failure::kRead);
    Check(reading.code == ConsoleError(delivery.error, false));
  } else {
    Check(reading.failure == LineReading::Failure::kNone);
    Check(read == expected.line);
    Check(ErrWord(read) == ErrWordByDefinition(expected.line));
  }
  Check(piped_reading.failure == reading.failure && piped_reading.code == reading.code);
  Check(std::string_view(piped.data, piped.size) == read || expected.fails);
  Check(pipe.reads.taken() == input.reads.taken());
  Release(line);
  Release(piped);
  return 0;
}
