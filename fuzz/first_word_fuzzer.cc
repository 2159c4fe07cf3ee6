// The first-word reading, fed by the fuzzer's choice of input and of how it
// arrives, against the reading rules stated once more in plain form.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/scripted_delivery.h"
#include "rule/err_word.h"
#include "tests/words.h"
#include "wordcheck/first_word.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Delivery delivery = Deliver(data, size, std_input::kBlockReadSize);
  const std::string& in = delivery.delivered;

  // Without the white space that ends the word in what arrived, the
  // reading needs the read that failed.
  const FirstWordByDefinition first = WordByDefinition(in);
  const bool fails = !first.ended && delivery.error != 0;

  ScriptedInput input{ScriptedReads(delivery.steps)};
  ByteBuffer buf;
  const WordReading reading = ReadFirstWord(input, buf);
  if (fails) {
    Check(reading.failure == WordReading::Failure::kRead);
    Check(reading.error == ErrnoValue(delivery.error));
  } else {
    Check(reading.failure == WordReading::Failure::kNone);
    const std::string_view word = first.word;
    Check(std::string_view(buf.data, buf.size) == word);
    Check(buf.data[buf.size] == '\0');
    Check(ErrWord(buf.data) == ErrWordByDefinition(word.substr(0, word.find('\0'))));
    // The input is left just after the word.
    Check(input.reads.taken() - input.given_back == first.end);
  }
  Release(buf);
  return 0;
}
