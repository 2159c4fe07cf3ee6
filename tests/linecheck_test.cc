#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/black_box.h"
#include "tests/console_errors.h"
#include "tests/words.h"

namespace {

using namespace std::string_literals;

const std::string kPath = LINECHECK_PATH;
// Has to follow kPath: the objects of one file are initialised from top to bottom, and ProgramAt
// would otherwise be given a string that is not built yet.
const ChildSetup kProgram = ProgramAt(kPath);

// The list is built on the first call, from inside a test, and not at start-up, so kFirstRead,
// which is defined elsewhere, is ready whichever file's objects are initialised first.
const std::vector<AnswerCase>& LineCases() {
  // In "KAB" the third character is the offence, because only "K" may follow "A". A dropped CR
  // takes no position: "K\rK" is checked as "KK" and gives 2. kFirstRead is 127 bytes long, so the
  // byte after it is the last of the first read and the next one opens the second. With "\rKK"
  // after it, the CR fills byte 128 and vanishes, the first K becomes character 128, and the
  // second, a repeated character, gives 129.
  static const std::vector<AnswerCase> cases = {
      {"sample", "KAB\n", "3\r\n"},
      {"the README's usage: K A, blank included", "K A\n", "0\r\n"},
      {"empty input", "", "0\r\n"},
      {"only LF", "\n", "0\r\n"},
      {"only CR LF", "\r\n", "0\r\n"},
      {"no line end", "KAB", "3\r\n"},
      {"CR LF ends the line", "K\r\nKK\n", "1\r\n"},
      {"lone CR is dropped", "K\rK\n", "2\r\n"},
      {"CRs before CR LF are dropped", "K\r\r\r\nK", "1\r\n"},
      {"SUB ends the word", "K\x1aK\n", "1\r\n"},
      {"input starting with SUB", "\x1aKK\n", "0\r\n"},
      {"a leading blank belongs to the word", " K\n", "0\r\n"},
      {"blanks belong to the word", "A B\n", "2\r\n"},
      {"tabs belong to the word", "\tAB", "3\r\n"},
      {"only the first line counts", "K\nKK\n", "1\r\n"},
      {"single K", "K", "1\r\n"},
      {"NUL is an ordinary character", "A\0\n"s, "2\r\n"},
      {"longer than 255", Repeat("KA", 200) + "B\n", "401\r\n"},
      {"several MB", Repeat("KA", 2000000) + "B\n", "4000001\r\n"},
      {"LF at the end of the first read", kFirstRead + "\nKK\n", "0\r\n"},
      {"CR LF across the first two reads", kFirstRead + "\r\nKK\n", "0\r\n"},
      {"lone CR at the end of the first read", kFirstRead + "\rKK\n", "129\r\n"},
      {"LF opening the second read", kFirstRead + "K\nKK\n", "0\r\n"},
      {"CR LF opening the second read", kFirstRead + "K\r\nKK\n", "0\r\n"},
      {"lone CR opening the second read", kFirstRead + "K\rKK\n", "129\r\n"},
  };
  return cases;
}

TEST(Linecheck, ChecksTheFirstLineThroughAPipe) {
  ExpectAnswers(kProgram, LineCases(), InputFrom::kPipe);
}

// A file can be moved back after reading ahead and a pipe cannot, so the same answers are asked of
// both kinds of input.
TEST(Linecheck, ChecksTheFirstLineFromAFile) {
  ExpectAnswers(kProgram, LineCases(), InputFrom::kFile);
}

struct OffsetCase {
  const char* what;
  std::string input;
  off_t start;    // where the shared input stands when linecheck starts
  off_t left_at;  // where its 128-byte reads leave it
  // The input has to be left at the same place when the answer cannot be written.
  bool close_output = false;
};

// Another process sharing standard input finds it where linecheck's reads
// of 128 bytes ended, whatever was read ahead of them.
TEST(Linecheck, LeavesASharedInputWhereItsReadsEnded) {
  // These 20,000 bytes put the end of the input far behind left_at, so that anything read ahead
  // and not given back shows in the position.
  const std::string rest = Repeat("KA", 10000);
  // left_at counts from the beginning of the input, not from `start`: one read that begins at 3
  // ends at 131. A line end at byte 30001 takes 235 reads, and 235 * 128 is 30080. Without a line
  // end the last read is a short one, so the position is the input's size, 1000.
  const std::vector<OffsetCase> cases = {
      {"line end in the first read", "KAB\n" + rest, 0, 128},
      {"line end at byte 128", kFirstRead + "\n" + rest, 0, 128},
      {"CR LF across the first two reads", kFirstRead + "\r\n" + rest, 0, 256},
      {"SUB in the first read", "KA\x1a" + rest, 0, 128},
      {"line end far beyond", Repeat("KA", 15000) + "\n" + rest, 0, 30080},
      {"line end past several read-ahead blocks", Repeat("KA", 1 << 20) + "\n" + rest, 0, 2097280},
      {"no line end", Repeat("KA", 500), 0, 1000},
      {"input already partly read", "KAB\n" + rest, 3, 131},
      {"after a failure report", "KAB\n" + rest, 0, 128, true},
  };
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto expect_run = [&c](const ChildResult& result) {
      EXPECT_EQ(result.exit_code, c.close_output ? 1 : 0);
      EXPECT_EQ(result.err.empty(), !c.close_output);
    };
    {
      TempFile file(c.input);
      const Descriptor input = OpenFile(file.path());
      // The child gets this same open file, offset included. The seek therefore sets where its
      // reads begin, and the lseek after the run tells where they ended.
      ASSERT_EQ(lseek(input.fd(), c.start, SEEK_SET), c.start);
      ChildSetup setup = kProgram;
      setup.input_is = Given{input.fd()};
      if (c.close_output) setup.output_is = Closed{};
      expect_run(RunChild(setup));
      EXPECT_EQ(lseek(input.fd(), 0, SEEK_CUR), c.left_at) << "file";
    }
    // A pipe holding the whole input: what is left in it tells how much
    // was read.
    if (c.input.size() <= 65536) {
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      // Nobody reads yet, so the whole input must fit into the pipe, which holds 65,536 bytes by
      // default on Linux; a longer write would block here. The size check leaves out just the case
      // of 2^20 pairs.
      ASSERT_EQ(write(fds[1], c.input.data(), c.input.size()),
                static_cast<ssize_t>(c.input.size()));
      // Once the test's writing end is closed, the program and the loop below can meet the end of
      // the input instead of waiting for more.
      close(fds[1]);
      // A pipe has no offset to set, so the bytes before `start` are read off first. For a start
      // of 0 the read takes nothing and returns 0.
      std::string skipped(static_cast<std::size_t>(c.start), '\0');
      ASSERT_EQ(read(fds[0], skipped.data(), skipped.size()), c.start);
      ChildSetup setup = kProgram;
      setup.input_is = Given{fds[0]};
      if (c.close_output) setup.output_is = Closed{};
      expect_run(RunChild(setup));
      std::string left(c.input.size(), '\0');
      ssize_t got = 0;
      // n starts at 1 to let the first read happen. The step adds n before the condition looks at
      // it, so the closing 0 changes nothing. Of "KAB\n" and the 20,000 bytes after it, 20004 -
      // 128 = 19876 are left.
      for (ssize_t n = 1; n > 0; got += n) {
        n = read(fds[0], left.data() + got, left.size() - static_cast<std::size_t>(got));
        ASSERT_GE(n, 0);
      }
      EXPECT_EQ(got, static_cast<ssize_t>(c.input.size()) - c.left_at) << "pipe";
      close(fds[0]);
    }
  }
}

// A pipe in packet mode hands out one write per read, and a read of 128
// bytes drops the rest of a longer write; the writer alone may have asked
// for it.
TEST(Linecheck, ReadsAPacketPipe128BytesAtATime) {
  struct Case {
    const char* what;
    std::vector<std::string> packets;
    std::string answer;
    ssize_t left;  // what a later reader gets
  };
  // The single packet breaks the rule just past its first 128 bytes.
  const Case cases[] = {
      {.what = "three packets",
       .packets = {Repeat("KA", 500), "B\n", "more"},
       .answer = "129\r\n",
       .left = 4},
      {.what = "one packet",
       .packets = {kFirstRead + "KK" + Repeat("KA", 100) + "\n"},
       .answer = "0\r\n",
       .left = 0},
  };
  for (const Case& c : cases) {
    for (const bool both_ends : {true, false}) {
      SCOPED_TRACE(std::string(c.what) +
                   (both_ends ? ", packet mode on both ends" : ", packet mode on the writing end"));
      int fds[2];
      ASSERT_EQ(pipe2(fds, both_ends ? O_DIRECT : 0), 0);
      if (!both_ends) {
        ASSERT_EQ(fcntl(fds[1], F_SETFL, O_DIRECT), 0);
      }
      for (const std::string& packet : c.packets) {
        ASSERT_EQ(write(fds[1], packet.data(), packet.size()), static_cast<ssize_t>(packet.size()));
      }
      close(fds[1]);
      ChildSetup setup = kProgram;
      setup.input_is = Given{fds[0]};
      ExpectAnswer(RunChild(setup), c.answer);
      char left[16];
      EXPECT_EQ(read(fds[0], left, sizeof left), c.left);
      close(fds[0]);
    }
  }
}

TEST(Linecheck, ReadsALineThatArrivesSlowly) {
  const std::string line = Repeat("KA", 150) + "B\nmore";
  std::vector<std::string> pieces;
  // The 300 characters of the pairs fill six pieces, and the seventh is "B\nmore", so the offence
  // and the line end arrive last.
  for (std::size_t at = 0; at < line.size(); at += 50) pieces.push_back(line.substr(at, 50));
  ExpectAnswer(RunFedInPieces(kProgram, pieces), "301\r\n");
}

// With standard output on the same open file as standard input, the answer
// lands where reads of 128 bytes left that file.
TEST(Linecheck, WritesASharedFileWhereItsReadsEnded) {
  const std::string input = "KAB\n" + Repeat("x", 1000);
  TempFile file(input);
  {
    const Descriptor shared = OpenFile(file.path(), O_RDWR);
    ChildSetup setup = kProgram;
    setup.input_is = Given{shared.fd()};
    setup.output_is = Given{shared.fd()};
    ExpectAnswer(RunChild(setup), "");
  }
  std::string expected = input;
  // Input and output share one offset. The single read moves it to 128, and the three bytes of the
  // answer replace bytes 128 to 130, leaving the file at its 1004 bytes.
  expected.replace(128, 3, "3\r\n");
  std::ifstream written(file.path(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), expected);
}

TEST(Linecheck, WritesRawBytesToATerminal) {
  if (kWindowsPrograms) {
    GTEST_SKIP() << "wine makes a terminal a console, with cursor controls of its own";
  }
  // O_NOCTTY keeps the terminal from becoming the controlling one of the test process. The other
  // side can be opened only once unlockpt has run.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const Descriptor terminal = OpenFile(ptsname(master), O_RDWR | O_NOCTTY);
  termios mode;
  ASSERT_EQ(tcgetattr(terminal.fd(), &mode), 0);
  // Raw mode turns off output processing, which can make CR LF out of LF: the answer would then
  // arrive as the four bytes "3\r\r\n".
  cfmakeraw(&mode);
  ASSERT_EQ(tcsetattr(terminal.fd(), TCSANOW, &mode), 0);

  ChildSetup setup = kProgram;
  setup.input = "KAB\n";
  setup.output_is = Given{terminal.fd()};
  const ChildResult result = RunChild(setup);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  char shown[16] = {};
  // A read of the master would block if no answer came; the limit on the wait turns that into a
  // failed assertion.
  pollfd ready{master, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 5000), 1) << "nothing reached the terminal";
  EXPECT_EQ(read(master, shown, sizeof shown), 3);
  EXPECT_EQ(std::string(shown), "3\r\n");
  close(master);
}

TEST(Linecheck, ReportsStreamFailures) {
  // The device and the directory both open without an error and fail only in use: a write to
  // /dev/full with ENOSPC, a read of a directory with EISDIR.
  const Descriptor full = OpenFile("/dev/full", O_WRONLY);
  const Descriptor directory = OpenFile("/", O_RDONLY | O_DIRECTORY);
  const Descriptor sealed = SealedFile();
  // Each copy differs from kProgram in one stream, so the place named in the report can be traced
  // to that stream.
  ChildSetup from_directory = kProgram, to_full = kProgram, to_sealed = kProgram,
             to_gone = kProgram;
  from_directory.input_is = Given{directory.fd()};
  to_full.output_is = Given{full.fd()};
  to_sealed.output_is = Given{sealed.fd()};
  to_gone.output_is = PipedWithoutReader{};
  // wine says ERROR_PIPE_NOT_CONNECTED where Windows says ERROR_NO_DATA.
  const std::string gone = kWindowsPrograms ? "I/O error 233" : IoError(ConsoleWriteError(EPIPE));
  // clang-format off
  std::vector<FaultCase> cases = {
      {.what = "input is a directory", .setup = from_directory, .err = Report("EInOutError", kAtInputCheck, IoError(ConsoleError(EISDIR)))},
      {.what = "output is a full device", .setup = to_full, .err = Report("EInOutError", kAtOutputCheck, IoError(ConsoleWriteError(ENOSPC)))},
      {.what = "output refuses writes", .setup = to_sealed, .err = Report("EInOutError", kAtOutputCheck, "File access denied")},
      {.what = "output has no reader", .setup = to_gone, .err = Report("EInOutError", kAtOutputCheck, gone)},
  };
  // clang-format on
  ExpectFailures(cases);
}

TEST(Linecheck, ReportsClosedStreams) {
  ExpectClosedStreamFailures(kProgram,
                             Report("EInOutError", kAtInputCheck, IoError(kNoInputHandle)),
                             Report("EInOutError", kAtOutputCheck, IoError(kNoOutputHandle)));
}

TEST(Linecheck, IgnoresItsArguments) { ExpectArgumentsIgnored(kProgram, "3\r\n"); }

TEST(Linecheck, AnswersOnceTheFirstLineHasArrived) {
  ExpectAnswerWithoutWaiting(kProgram, "3\r\n");

  if (kWindowsPrograms) return;  // closed descriptors: see ReportsClosedStreams
  ChildSetup setup = kProgram;
  setup.input = "KAB\nmore to come";
  setup.input_is = FedPipe{.kept_open = true};
  setup.output_is = Closed{};
  const ChildResult result = RunChild(setup);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.err, Report("EInOutError", kAtOutputCheck, IoError(kNoOutputHandle)));
  EXPECT_EQ(result.exit_code, 1);
}

TEST(Linecheck, WaitsForTheLineToEnd) { ExpectWaitsForInput(kProgram, {"KA", "B", "\n"}, "3\r\n"); }

TEST(Linecheck, AClosedOutputIsFoundOnlyAfterTheLineIsRead) {
  if (kWindowsPrograms) GTEST_SKIP() << kClosedUnderWine;
  ChildSetup setup = kProgram;
  setup.output_is = Closed{};
  // The line end comes in a piece of its own, and the report names the output check: reading was
  // finished before the closed output mattered.
  const ChildResult result = RunFedInPieces(setup, {"KAB", "\n"});
  EXPECT_EQ(result.err, Report("EInOutError", kAtOutputCheck, IoError(kNoOutputHandle)));
  EXPECT_EQ(result.exit_code, 1);
}

TEST(Linecheck, FailsEvenWhenTheReportCannotBeWritten) {
  if (kWindowsPrograms) GTEST_SKIP() << kClosedUnderWine;
  ChildSetup setup = kProgram;
  setup.input_is = Closed{};
  // With standard error closed as well, the exit code is the one sign of failure left.
  setup.close_error = true;
  const ChildResult result = RunChild(setup);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.exit_code, 1);
}

TEST(Linecheck, MeetsPipesMadeByWindowsPrograms) {
  if (!kWindowsPrograms) GTEST_SKIP() << "pipes made by CreatePipe are Windows's";
  ExpectWindowsPipes(kProgram, "KA", "0\r\n",
                     Report("EInOutError", kAtOutputCheck, "I/O error 232"));
}

TEST(Linecheck, AFailedWaitIsAReadError) {
  // The wait fails before a read has an error of its own to give, so the report carries the EINVAL
  // of poll. AFailedWaitEndsTheReadOrWrite checks the same path with scripted calls.
  ExpectFailedWaitFailure(kProgram,
                          Report("EInOutError", kAtInputCheck, IoError(ConsoleError(EINVAL))));
}

TEST(Linecheck, RunningOutOfMemoryIsReported) {
  ExpectOutOfMemoryFailure(kProgram, Report("EOutOfMemory", kAtAllocation, "Out of memory"));
}

TEST(Linecheck, ShowsItsOwnFileName) {
  struct Case {
    const char* what;
    std::string name;
    std::string shown;
  };
  // The name has to be printed as text: taken as a format, "%s%n%d" would ask for arguments that
  // nobody passed. The e-acute literals are split before "check" because a hex escape swallows
  // each hex digit that follows, and "c" is one.
  const Case cases[] = {
      {"conversion directives", "line%s%n%dcheck", "line%s%n%dcheck"},
      // Windows hands the name over in the ANSI code page, where e-acute is
      // 0xE9, and the report turns it into the OEM one's 0x82. The POSIX
      // layer's two code pages are the same bytes.
      {"e-acute",
       "line\xC3\xA9"
       "check",
       kWindowsPrograms ? "line\x82"
                          "check"
                        : "line\xC3\xA9"
                          "check"},
  };
  const Descriptor full = OpenFile("/dev/full", O_WRONLY);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string folder = TempFolder() + "/linecheck-name-XXXXXX";
    // mkdtemp writes the final name over the X's in the string itself, so `folder` is not const
    // and `renamed` is put together only afterwards.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string renamed = folder + "/" + c.name;
    std::filesystem::copy_file(kPath, renamed);
    ChildSetup setup = kProgram;
    setup.argv = {renamed};
    setup.output_is = Given{full.fd()};
    const ChildResult result = RunChild(setup);
    EXPECT_EQ(result.err,
              Report("EInOutError", kAtOutputCheck, IoError(ConsoleWriteError(ENOSPC)), c.shown));
    EXPECT_EQ(result.exit_code, 1);
    std::filesystem::remove_all(folder);
  }
}

// The link to a program's file removed while it runs carries a mark of the
// system's, which the report leaves out.
TEST(Linecheck, ShowsTheNameOfItsRemovedFile) {
  if (kWindowsPrograms) GTEST_SKIP() << "a running Windows program's file cannot be removed";
  std::string folder = TempFolder() + "/linecheck-removed-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string copy = folder + "/linecheck";
  std::filesystem::copy_file(kPath, copy);
  const Descriptor full = OpenFile("/dev/full", O_WRONLY);
  ChildSetup setup = kProgram;
  setup.argv = {copy};
  setup.output_is = Given{full.fd()};
  StartedChild child(setup);
  // A file removed too early could not be started at all, so the test waits until the program is
  // blocked on its input. The line that leads to the report is written only after the removal.
  EXPECT_TRUE(child.WaitUntilWaitingForInput());
  std::filesystem::remove_all(folder);
  child.Write("KAB\n");
  const ChildResult result = child.Finish();
  // No name is passed to Report, as the copy is itself called linecheck. Linux appends "
  // (deleted)" to the link of a removed file, and none of that may appear.
  EXPECT_EQ(result.err, Report("EInOutError", kAtOutputCheck, IoError(ConsoleWriteError(ENOSPC))));
  EXPECT_EQ(result.exit_code, 1);
}

}  // namespace
