#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/black_box.h"
#include "tests/words.h"

namespace {

using namespace std::string_literals;

const ChildSetup kProgram = ProgramAt(LINECHECK_EACH_PATH);
const ChildSetup kLinecheck = ProgramAt(LINECHECK_PATH);

// The platform's line end, which the answers and the messages take.
const std::string kLineEnd = kWindowsPrograms ? "\r\n" : "\n";

// The answers `positions`, each a line.
std::string Lines(const std::vector<std::string>& positions) {
  std::string lines;
  for (const std::string& position : positions) lines += position + kLineEnd;
  return lines;
}

// The program's message that `failure` happened.
std::string Message(const std::string& failure) { return "linecheck-each: " + failure + kLineEnd; }

// The answers the plain statement of every line gives for `in`.
std::string AnswersByDefinition(const std::string& in) {
  std::vector<std::string> positions;
  for (const std::string& line : EveryLineByDefinition(in)) {
    positions.push_back(std::to_string(ErrWordByDefinition(line)));
  }
  return Lines(positions);
}

// 64 KiB less one that obey the rule and end with "K": what follows lands
// at the edge of the first block read.
const std::string kFirstBlock = Repeat("KA", (64 << 10) / 2 - 1) + "K";

std::vector<AnswerCase> Cases() {
  std::vector<AnswerCase> cases = {
      {"the manual's example", "KAB\nK\n\nKA\r\nKKA", Lines({"3", "1", "0", "0", "2"})},
      {"the README's usage", "KAB\nK A\n", Lines({"3", "0"})},
      {"empty input", "", ""},
      {"an input that ends after a line end", "KA\n", Lines({"0"})},
      {"an empty line is the empty word", "\n\r\n", Lines({"0", "0"})},
      {"a lone SUB", "\x1a", ""},
      {"SUB right after a line end", "K\n\x1aKK\n", Lines({"1"})},
      {"SUB ends the input", "KK\x1a\nKAB\n", Lines({"2"})},
      {"a last line without its end", "KB\nKK", Lines({"0", "2"})},
      {"a last lone CR adds no line", "K\n\r", Lines({"1"})},
      {"lone CRs are dropped", "K\rA\rB\r\n", Lines({"3"})},
      {"leading blanks are kept", " KA\n  K\n", Lines({"0", "2"})},
      {"NUL inside a line", "A\0K\n\0\0\n"s, Lines({"2", "2"})},
      {"LF at the end of the first block", kFirstBlock + "\nKK\n", Lines({"0", "2"})},
      {"CR LF across the first two blocks", kFirstBlock + "\r\nKK\n", Lines({"0", "2"})},
      {"an offence at the end of the first block", kFirstBlock + "K\n", Lines({"65536"})},
      {"an offence at the start of the second block", kFirstBlock + "AB\n", Lines({"65537"})},
      {"a line of several blocks", Repeat("KA", 1 << 20) + "B\nK\n", Lines({"2097153", "1"})},
      {"many lines in one block", Repeat("KAB\n", 20000), ""},
  };
  cases.back().output = AnswersByDefinition(cases.back().input);
  for (const AnswerCase& c : cases) EXPECT_EQ(AnswersByDefinition(c.input), c.output) << c.what;
  return cases;
}

TEST(LinecheckEach, AnswersEveryLineThroughAPipe) {
  ExpectAnswers(kProgram, Cases(), InputFrom::kPipe);
}

TEST(LinecheckEach, AnswersEveryLineFromAFile) {
  ExpectAnswers(kProgram, Cases(), InputFrom::kFile);
}

// Each line alone, as linecheck's first line, gets linecheck's answer.
TEST(LinecheckEach, AgreesWithLinecheckOnEveryLine) {
  const std::vector<std::string> lines = {
      "KAB", "K", "", "KA", "A\0B"s, " K A", "\xCB\xCB", "KAKBCD", kFirstBlock, kFirstBlock + "K",
  };
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  ChildSetup each = kProgram;
  each.input = all;
  const ChildResult answers = RunChild(each);
  ASSERT_EQ(answers.exit_code, 0);
  std::string expected;
  for (const std::string& line : lines) {
    ChildSetup linecheck = kLinecheck;
    linecheck.input = line + "\n";
    const ChildResult answer = RunChild(linecheck);
    ASSERT_EQ(answer.exit_code, 0);
    ASSERT_GE(answer.out.size(), 2u);
    expected += Lines({answer.out.substr(0, answer.out.size() - 2)});
  }
  EXPECT_EQ(answers.out, expected);
}

// More answers of two digits and three than are held at once, 18 KiB of
// them from the first block alone: the answers held are written as their
// room runs out, none cut short, none lost. The pipe holds all of the
// input, so that its first read takes a whole block, as a file's does.
TEST(LinecheckEach, AnswersPastTheRoomOfThoseHeldAreAllWritten) {
  const std::string input = Repeat("KAKAKAKAKK\n", 7000) + Repeat("KAKAKAKAKAB\n", 6000) +
                            Repeat(Repeat("KA", 50) + "B\n", 1000);
  const std::string answers = Repeat("10" + kLineEnd, 7000) + Repeat("11" + kLineEnd, 6000) +
                              Repeat("101" + kLineEnd, 1000);
  ASSERT_EQ(AnswersByDefinition(input), answers);
  const TempFile file(input);
  for (const InputFrom from : {InputFrom::kPipe, InputFrom::kFile}) {
    SCOPED_TRACE(from == InputFrom::kPipe ? "through a pipe" : "from a file");
    const Descriptor read = from == InputFrom::kPipe ? FilledPipe(input) : OpenFile(file.path());
    ChildSetup setup = kProgram;
    setup.input_is = Given{read.fd()};
    ExpectAnswer(RunChild(setup), answers);
  }
}

TEST(LinecheckEach, LeavesAFileJustAfterItsSub) {
  const std::string rest = Repeat("KA", 100000);
  for (const std::string& before : {"KA\nK\x1a"s, kFirstBlock + "\x1a"}) {
    TempFile file(before + rest);
    const Descriptor input = OpenFile(file.path());
    ChildSetup setup = kProgram;
    setup.input_is = Given{input.fd()};
    ExpectAnswer(RunChild(setup), AnswersByDefinition(before));
    EXPECT_EQ(lseek(input.fd(), 0, SEEK_CUR), static_cast<off_t>(before.size()));
  }
}

TEST(LinecheckEach, IgnoresItsArguments) { ExpectArgumentsIgnored(kProgram, Lines({"3"})); }

TEST(LinecheckEach, WaitsForInputAndAnswersAsLinesEnd) {
  ExpectWaitsForInput(kProgram, {"KA", "B\nK", "A\r", "\n"}, Lines({"3", "0"}));
}

// Whether the pipe of writing end `fd` holds no bytes, once its reader has
// taken them all, within 20 s.
bool TakenFrom(int fd) {
  for (int i = 0; i < 20000; ++i) {
    int held = 0;
    if (ioctl(fd, FIONREAD, &held) != 0) return false;
    if (held == 0) return true;
    usleep(1000);
  }
  return false;
}

// A coprocess: the answer to each line comes while the writer is still
// open, before the program waits for the next line. The program is found
// waiting again once it has taken the line.
TEST(LinecheckEach, AnswersEachLineBeforeWaitingForTheNext) {
  int input[2], output[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(output[0], F_SETFL, O_NONBLOCK), 0);
  ChildSetup setup = kProgram;
  setup.input_is = Given{input[0]};
  setup.output_is = Given{output[1]};
  StartedChild child(setup);
  for (const auto& [line, answer] : {std::pair{"KAB\n", "3"}, {"K\nKA", "1"}, {"\n", "0"}}) {
    const std::string piece = line;
    ASSERT_EQ(write(input[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    ASSERT_TRUE(TakenFrom(input[1]));
    ASSERT_TRUE(child.WaitUntilWaitingForInput()) << "it did not wait after " << piece;
    char got[64];
    const ssize_t n = read(output[0], got, sizeof got);
    EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), Lines({answer}))
        << "after " << testing::PrintToString(piece);
  }
  close(input[1]);
  const ChildResult result = child.Finish();
  EXPECT_EQ(result.exit_code, 0);
  for (const int fd : {input[0], output[0], output[1]}) close(fd);
}

// A pipe it reads is widened, so that its writer runs ahead: seen from the
// writer's end once the program waits to read.
TEST(LinecheckEach, WidensThePipeItReads) {
#if defined(F_GETPIPE_SZ)
  if (kWindowsPrograms) GTEST_SKIP() << "Windows has no pipe sizes to set";
  int input[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  const int narrow = fcntl(input[1], F_GETPIPE_SZ);
  ChildSetup setup = kProgram;
  setup.input_is = Given{input[0]};
  StartedChild child(setup);
  ASSERT_TRUE(child.WaitUntilWaitingForInput());
  EXPECT_EQ(fcntl(input[1], F_GETPIPE_SZ), 256 * 1024) << "from " << narrow;
  close(input[1]);
  EXPECT_EQ(child.Finish().exit_code, 0);
  close(input[0]);
#else
  GTEST_SKIP() << "no pipe sizes on this system";
#endif
}

TEST(LinecheckEach, ReportsStreamFaults) {
  const Descriptor full = OpenFile("/dev/full", O_WRONLY);
  const Descriptor directory = OpenFile("/", O_RDONLY | O_DIRECTORY);
  ChildSetup to_full = kProgram, from_directory = kProgram;
  to_full.output_is = Given{full.fd()};
  from_directory.input_is = Given{directory.fd()};
  // Windows fails a directory's read with ERROR_INVALID_FUNCTION, EINVAL to
  // its C runtime.
  const std::string not_readable = kWindowsPrograms ? "Invalid argument" : "Is a directory";
  std::vector<FaultCase> cases = {
      {.what = "output is a full device",
       .setup = to_full,
       .err = Message("write error: No space left on device")},
      {.what = "input is a directory",
       .setup = from_directory,
       .err = Message("read error: " + not_readable)},
  };
  ExpectFailures(cases);
}

TEST(LinecheckEach, ReportsClosedStreams) {
  ExpectClosedStreamFailures(kProgram, Message("read error: Bad file descriptor"),
                             Message("write error: Bad file descriptor"));
}

TEST(LinecheckEach, AFailedWaitIsAReadError) {
  ExpectFailedWaitFailure(kProgram, Message("read error: Invalid argument"));
}

// A connection reset by its peer fails the read that follows the bytes
// sent before the reset: the complete lines among them are answered first,
// and the line the failure cut short is not. A local socket is reset when
// its peer closes with bytes left unread, and needs no network, which a
// build chroot may lack.
TEST(LinecheckEach, AReadErrorComesAfterTheAnswersOfCompleteLines) {
  if (kWindowsPrograms) GTEST_SKIP() << "a socket is no standard input to wine's programs";
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const int input = ends[0];
  const int peer = ends[1];
  const std::string sent = "KAB\nK\nKK";
  ASSERT_EQ(write(peer, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  ASSERT_EQ(write(input, "x", 1), 1);  // left unread by the peer
  close(peer);

  ChildSetup setup = kProgram;
  setup.input_is = Given{input};
  const ChildResult result = RunChild(setup);
  EXPECT_EQ(result.out, Lines({"3", "1"}));
  EXPECT_EQ(result.err, Message("read error: Connection reset by peer"));
  EXPECT_EQ(result.exit_code, 1);
  close(input);
}

// A reader that has gone ends the run at once, without a message and
// without reading on: the input stays open, and a program that waited for
// more would not end.
TEST(LinecheckEach, EndsAtOnceWhenItsReaderHasGone) { ExpectQuietEndWithoutReader(kProgram); }

TEST(LinecheckEach, MeetsPipesMadeByWindowsPrograms) {
  if (!kWindowsPrograms) GTEST_SKIP() << "pipes made by CreatePipe are Windows's";
  ExpectWindowsPipes(kProgram, "KA\r\nK", "0\r\n1\r\n", "");
}

// A line longer than the address space the run may have gets its answer,
// where linecheck, which keeps its line, runs out of memory.
TEST(LinecheckEach, AnswersALineLongerThanItsAddressSpace) {
  if (kAddressSanitizer) GTEST_SKIP() << "needs an address-space limit";
  if (kWindowsPrograms) GTEST_SKIP() << "wine cannot start under an address-space limit";
  if (kEmulated) GTEST_SKIP() << kLimitUnderEmulator;
  const std::string line = Repeat("KA", 64 << 20) + "B\nKA\n";
  TempFile file(line);
  for (const InputFrom from : {InputFrom::kPipe, InputFrom::kFile}) {
    SCOPED_TRACE(from == InputFrom::kPipe ? "through a pipe" : "from a file");
    for (const bool each : {true, false}) {
      const Descriptor input = OpenFile(file.path());
      ChildSetup setup = each ? kProgram : kLinecheck;
      setup.address_space_limit = 64 << 20;
      if (from == InputFrom::kPipe) {
        setup.input = line;
      } else {
        setup.input_is = Given{input.fd()};
      }
      const ChildResult result = RunChild(setup);
      if (each) {
        ExpectAnswer(result, Lines({"134217729", "0"}));
      } else {
        EXPECT_EQ(result.exit_code, 1) << "linecheck held the line";
      }
    }
  }
}

// 2^32 characters and more on one line, through a pipe, on 32-bit builds
// too: positions are 64-bit wherever the program runs.
TEST(LinecheckEach, PositionsPastFourGiBAreExact) {
  if (kEmulated) {
    GTEST_SKIP() << "4 GiB take minutes under an emulator; rule_test checks the positions there";
  }
  ChildSetup setup = kProgram;
  StartedChild child(setup);
  const std::string block = Repeat("KA", 1 << 19);
  const std::uint64_t blocks = (std::uint64_t{1} << 32) / block.size() + 1;
  for (std::uint64_t i = 0; i < blocks; ++i) child.Write(block);
  child.Write("B\nK\n");
  ExpectAnswer(child.Finish(), Lines({std::to_string(blocks * block.size() + 1), "1"}));
}

}  // namespace
