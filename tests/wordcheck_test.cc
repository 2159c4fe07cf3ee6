#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/black_box.h"
#include "tests/words.h"

namespace {

using namespace std::string_literals;

const ChildSetup kProgram = ProgramAt(WORDCHECK_PATH);

// What the text streams carry for `lines`: on Windows the C runtime's text
// mode writes each line feed as CR LF.
std::string Text(const std::string& lines) {
  if (!kWindowsPrograms) return lines;
  std::string text;
  for (const char c : lines) text += c == '\n' ? "\r\n" : std::string(1, c);
  return text;
}

void ExpectTextAnswer(const ChildResult& result, const std::string& answer) {
  ExpectAnswer(result, Text(answer));
}

std::vector<AnswerCase> ReadingCases() {
  std::vector<AnswerCase> cases = {
      {"sample", "KAB\n", "3\n"},
      {"the README's usage: K alone", "  K A\n", "1\n"},
      {"line end after the word", "KA\n", "0\n"},
      {"no line end", "KA", "0\n"},
      {"single K", "K", "1\n"},
      {"CR LF after the word", "KAB\r\n", "3\n"},
      {"leading white space of every kind", "\t\n\n  \v\f\rAB\n", "2\n"},
      {"only the first word counts", "KA AA\n", "0\n"},
      {"vertical tab ends the word", "KA\vAA", "0\n"},
      {"form feed ends the word", "KA\fAA", "0\n"},
      {"tab ends the word", "K\tK", "1\n"},
      {"further lines are ignored", "K\nAA\nBB\n", "1\n"},
      {"empty input", "", "0\n"},
      {"only white space", "  \n \n\r\n", "0\n"},
      {"NUL ends what the rule sees", "KA\0AA\n"s, "0\n"},
      {"NUL is a word character", "\0K\n"s, "0\n"},
      {"0x01 is a word character", "K\x01K", "0\n"},
      {"0x7F is a word character", "K\x7FK", "0\n"},
      {"0x85 is a word character", "K\x85K", "0\n"},
      {"0xA0 is a word character", "K\xA0K", "0\n"},
      {"lower case is ordinary", "kab", "3\n"},
      // Text mode on Windows ends the input at Ctrl-Z.
      {"Ctrl-Z", "K\x1aK\n", kWindowsPrograms ? "1\n" : "0\n"},
      {"255 characters", Repeat("KA", 127) + "B\n", "255\n"},
      {"longer than 255 is held whole", Repeat("KA", 150) + "B", "301\n"},
      {"1 MB word", Repeat("KA", 500000) + "B\n", "1000001\n"},
  };
  for (AnswerCase& c : cases) c.output = Text(c.output);
  return cases;
}

TEST(Wordcheck, ReadsTheFirstWordThroughAPipe) {
  ExpectAnswers(kProgram, ReadingCases(), InputFrom::kPipe);
}

TEST(Wordcheck, ReadsTheFirstWordFromAFile) {
  ExpectAnswers(kProgram, ReadingCases(), InputFrom::kFile);
}

TEST(Wordcheck, LeavesAFileJustAfterTheWord) {
  const Descriptor full = OpenFile("/dev/full", O_WRONLY);
  struct Case {
    std::string input;
    std::string output;  // empty: the answer cannot be written
    off_t offset;
  };
  // CR LF pairs count as two bytes in the file, whatever text mode makes of them.
  const Case cases[] = {
      {"  KAB KA\nmore\n", "3\n", 5},
      {"\r\n\r\nKAB\r\nmore\r\n", "3\n", 7},
      {"\n" + Repeat("KA", 100000) + " more\n", "0\n", 200001},
      // A word that fills the first read of 64 KiB exactly.
      {Repeat("KA", 32768) + " more\n", "0\n", 65536},
      // The rest is given back before the answer fails.
      {"KAB KA\n", "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    TempFile file(c.input);
    const Descriptor input = OpenFile(file.path());
    ChildSetup setup = kProgram;
    setup.input_is = Given{input.fd()};
    if (c.output.empty()) setup.output_is = Given{full.fd()};
    const ChildResult result = RunChild(setup);
    if (c.output.empty()) {
      EXPECT_EQ(result.exit_code, 1);
    } else {
      ExpectTextAnswer(result, c.output);
    }
    EXPECT_EQ(lseek(input.fd(), 0, SEEK_CUR), c.offset);
  }
}

// Text mode reads a file in raw blocks of 64 KiB: wherever the Ctrl-Z stands
// among them, nothing after it is read, and the file is left at it.
TEST(Wordcheck, EndsAFileAtCtrlZ) {
  if (!kWindowsPrograms) GTEST_SKIP() << "Ctrl-Z ends the input in Windows text mode alone";
  const std::string z = "\x1a";
  struct Case {
    std::string input;
    std::string answer;
    off_t offset;
  };
  const Case cases[] = {
      {"KA" + z + std::string(65533, ' ') + "B rest\n", "0\n", 2},
      {" " + z + std::string(70000, ' ') + "KK", "0\n", 1},
      {"KA" + z + std::string(70000, 'x'), "0\n", 2},
      {"KA" + z + std::string(65533, 'x'), "0\n", 2},
      {"KA" + z + std::string(107, 'x'), "0\n", 2},
      {"KAB" + z + std::string(70000, 'x'), "3\n", 3},
      // At a block boundary, before the word and after it, and in the
      // second block.
      {std::string(65536, ' ') + z + "KK", "0\n", 65536},
      {Repeat("KA", 32768) + z + "B", "0\n", 65536},
      {Repeat("KA", 40000) + z + std::string(70000, 'x'), "0\n", 80000},
      // Text mode hands out LF for CR LF: the offset counts both bytes.
      {"\r\nKA" + z + " rest", "0\n", 4},
      {Repeat("\r\n", 10) + "KAB" + z, "3\n", 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.input.size()) + " bytes, Ctrl-Z at " +
                 std::to_string(c.input.find(z)));
    TempFile file(c.input);
    const Descriptor input = OpenFile(file.path());
    ChildSetup from_file = kProgram, through_pipe = kProgram;
    from_file.input_is = Given{input.fd()};
    through_pipe.input = c.input;
    ExpectTextAnswer(RunChild(from_file), c.answer);
    EXPECT_EQ(lseek(input.fd(), 0, SEEK_CUR), c.offset);
    ExpectTextAnswer(RunChild(through_pipe), c.answer);
  }
}

TEST(Wordcheck, AnswersWithoutWaitingForTheRestOfTheInput) {
  ExpectAnswerWithoutWaiting(kProgram, Text("3\n"));
}

TEST(Wordcheck, IgnoresItsArguments) { ExpectArgumentsIgnored(kProgram, Text("3\n")); }

TEST(Wordcheck, WaitsForTheWordToEnd) {
  ExpectWaitsForInput(kProgram, {"  ", "KA", "B\n"}, Text("3\n"));
}

void ExpectFaultReports(std::vector<FaultCase>& cases) {
  for (FaultCase& c : cases) c.err = Text(c.err);
  ExpectFailures(cases);
}

TEST(Wordcheck, ReportsStreamFaults) {
  const Descriptor full = OpenFile("/dev/full", O_WRONLY);
  const Descriptor directory = OpenFile("/", O_RDONLY | O_DIRECTORY);
  const Descriptor sealed = SealedFile();
  ChildSetup to_full = kProgram, from_directory = kProgram, to_sealed = kProgram;
  to_full.output_is = Given{full.fd()};
  from_directory.input_is = Given{directory.fd()};
  to_sealed.output_is = Given{sealed.fd()};
  // Windows fails a directory's read with ERROR_INVALID_FUNCTION, EINVAL to
  // its C runtime; under wine that runtime fails a sealed file's write with
  // EBADF.
  const std::string not_readable = kWindowsPrograms ? "Invalid argument" : "Is a directory";
  const std::string not_writable =
      kWindowsPrograms ? "Bad file descriptor" : "Operation not permitted";
  // clang-format off
  std::vector<FaultCase> cases = {
      {.what = "output is a full device", .setup = to_full, .err = "wordcheck: write error: No space left on device\n"},
      {.what = "input is a directory", .setup = from_directory, .err = "wordcheck: read error: " + not_readable + "\n"},
      {.what = "output refuses writes", .setup = to_sealed, .err = "wordcheck: write error: " + not_writable + "\n"},
  };
  // clang-format on
  ExpectFaultReports(cases);
}

TEST(Wordcheck, ReportsClosedStreams) {
  ExpectClosedStreamFailures(kProgram, Text("wordcheck: read error: Bad file descriptor\n"),
                             Text("wordcheck: write error: Bad file descriptor\n"));
}

TEST(Wordcheck, EndsQuietlyWhenItsReaderHasGone) { ExpectQuietEndWithoutReader(kProgram); }

TEST(Wordcheck, MeetsPipesMadeByWindowsPrograms) {
  if (!kWindowsPrograms) GTEST_SKIP() << "pipes made by CreatePipe are Windows's";
  ExpectWindowsPipes(kProgram, "KA", Text("0\n"), "");
}

TEST(Wordcheck, AFailedWaitIsAReadError) {
  ExpectFailedWaitFailure(kProgram, "wordcheck: read error: Invalid argument\n");
}

TEST(Wordcheck, RunningOutOfMemoryIsReported) {
  ExpectOutOfMemoryFailure(kProgram, "wordcheck: memory exhausted\n");
}

}  // namespace
