// The programs on the kinds of stream that the tables of the other
// black-box tests leave out: a socket and a terminal on standard input, a
// full non-blocking pipe on standard output, a file run by another name,
// and no memory to spare.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/black_box.h"
#include "tests/console_errors.h"

namespace {

const std::string kLinecheckPath = PathOf("linecheck");
const ChildSetup kWordcheck = ProgramAt(PathOf("wordcheck"));
const ChildSetup kLinecheck = ProgramAt(kLinecheckPath);

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0);
    done += static_cast<std::size_t>(n);
  }
}

// What a reader of `fd` gets now, without waiting.
std::string Waiting(int fd) {
  int count = 0;
  EXPECT_EQ(ioctl(fd, FIONREAD, &count), 0);
  std::string bytes(static_cast<std::size_t>(count), '\0');
  if (count > 0) {
    EXPECT_EQ(read(fd, bytes.data(), bytes.size()), count);
  }
  return bytes;
}

// Two ends of a stream: the test writes into `writer`, and `reader` is
// the program's standard input.
struct Stream {
  int writer = -1;
  int reader = -1;
  ~Stream() {
    close(writer);
    close(reader);
  }
};

void Socket(Stream& stream) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  stream.writer = ends[0];
  stream.reader = ends[1];
}

// A terminal in raw mode, which hands a read what has arrived.
void Terminal(Stream& stream) {
  stream.writer = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(stream.writer, 0);
  ASSERT_EQ(grantpt(stream.writer), 0);
  ASSERT_EQ(unlockpt(stream.writer), 0);
  stream.reader = open(ptsname(stream.writer), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(stream.reader, 0);
  termios mode;
  ASSERT_EQ(tcgetattr(stream.reader, &mode), 0);
  cfmakeraw(&mode);
  ASSERT_EQ(tcsetattr(stream.reader, TCSANOW, &mode), 0);
}

// Written before the program starts, `input` has all arrived when it reads:
// each read takes as much of it as it asks for, and what a later reader
// gets tells how much that was.
void ExpectReadInBlocks(void (*make)(Stream&), const std::string& input, std::size_t left) {
  {
    SCOPED_TRACE("the input there before the first read");
    Stream stream;
    ASSERT_NO_FATAL_FAILURE(make(stream));
    ASSERT_NO_FATAL_FAILURE(WriteAll(stream.writer, input));
    // A terminal hands over what was written by a worker of its own: the
    // run starts once all of it can be read, and a terminal that never
    // hands it all over fails the test rather than hang the run.
    int arrived = 0;
    for (int tries = 0; tries < 10000 && ioctl(stream.reader, FIONREAD, &arrived) == 0 &&
                        static_cast<std::size_t>(arrived) < input.size();
         ++tries) {
      const timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
    ASSERT_EQ(static_cast<std::size_t>(arrived), input.size()) << "the input never all arrived";
    ChildSetup setup = kWordcheck;
    setup.input_is = Given{stream.reader};
    ExpectAnswer(RunChild(setup), "3\n");
    EXPECT_EQ(Waiting(stream.reader), input.substr(input.size() - left));
  }
  SCOPED_TRACE("the input arriving while it waits");
  Stream stream;
  ASSERT_NO_FATAL_FAILURE(make(stream));
  ChildSetup setup = kWordcheck;
  setup.input_is = Given{stream.reader};
  StartedChild child(setup);
  ASSERT_TRUE(child.WaitUntilWaitingForInput());
  EXPECT_EQ(child.waited_read_size(), 65536u);
  ASSERT_NO_FATAL_FAILURE(WriteAll(stream.writer, "KAB\n"));
  ExpectAnswer(child.Finish(), "3\n");
}

// Only an input whose offset cannot be told is read a byte at a time; a
// socket has no offset at all and is read in blocks of 64 KiB.
TEST(WordcheckStreams, ReadsASocketIn64KiBBlocks) {
  const std::string input = "KAB KA\n" + std::string(70000, 'x');
  ExpectReadInBlocks(Socket, input, input.size() - 65536);
}

// A terminal holds at most 4 KiB that have not been read: a read of 64 KiB
// takes all of it.
TEST(WordcheckStreams, ReadsATerminalIn64KiBBlocks) {
  ExpectReadInBlocks(Terminal, "KAB KA\n" + std::string(1000, 'x'), 0);
}

// Each program's answer to "KAB\n".
const std::map<std::string, std::string> kAnswers = {
    {"wordcheck", "3\n"}, {"linecheck", "3\r\n"}, {"linecheck-each", "3\n"}};

// A full non-blocking pipe on standard output fails a write with EAGAIN:
// the program waits for room, and the answer follows what was there.
TEST(EveryProgramStreams, WaitForRoomInAFullNonBlockingPipe) {
  ForEveryProgram(kAnswers, [](const ChildSetup& program, const std::string& answer) {
    FullPipe output;
    ChildSetup setup = program;
    setup.output_is = Given{output.writer()};
    StartedChild child(setup);
    child.Write("KAB\n");
    EXPECT_TRUE(child.WaitUntilWaitingFor(output.writer())) << "it did not wait for room";
    output.Drain();
    ExpectAnswer(child.Finish(), "");
    EXPECT_EQ(output.Rest(), answer);
  });
}

// A non-blocking socket with nothing in it yet fails a read with EAGAIN:
// the program sleeps in poll until input comes, where a wait for the
// wrong event (room to write, which a socket always has) would spin.
TEST(EveryProgramStreams, SleepUntilInputReachesALateNonBlockingSocket) {
  if (kWindowsPrograms) GTEST_SKIP() << "the programs wait through wine's own calls there";
  ForEveryProgram(kAnswers, [](const ChildSetup& program, const std::string& answer) {
    Stream stream;
    ASSERT_NO_FATAL_FAILURE(Socket(stream));
    ASSERT_EQ(fcntl(stream.reader, F_SETFL, O_NONBLOCK), 0);
    ChildSetup setup = program;
    setup.input_is = Given{stream.reader};
    StartedChild child(setup);
    EXPECT_TRUE(child.WaitUntilWaitingForInput()) << "it was never found asleep in poll";
    ASSERT_NO_FATAL_FAILURE(WriteAll(stream.writer, "KAB\n"));
    // The end of the input, for a program that reads to it.
    close(std::exchange(stream.writer, -1));
    ExpectAnswer(child.Finish(), answer);
  });
}

// The report names the file that the system ran, whatever name the
// program was started by: run as `argv`, from `program` when it is set.
void ExpectReportNamesTheFile(const std::vector<std::string>& argv, const std::string& program) {
  const Descriptor full = OpenFile("/dev/full", O_WRONLY);
  ChildSetup setup = kLinecheck;
  setup.argv = argv;
  setup.program = program;
  setup.output_is = Given{full.fd()};
  const ChildResult result = RunChild(setup);
  EXPECT_EQ(result.err, Report("EInOutError", kAtOutputCheck, IoError(ConsoleWriteError(ENOSPC))));
  EXPECT_EQ(result.exit_code, 1);
}

TEST(LinecheckStreams, TheReportNamesTheFileASymbolicLinkLeadsTo) {
  const ScratchFolder folder("linecheck-linked");
  const std::string link = folder.path() + "/other-name";
  std::filesystem::create_symlink(kLinecheckPath, link);
  ExpectReportNamesTheFile({link}, "");
}

TEST(LinecheckStreams, TheReportNamesTheFileNotArgv0) {
  if (kEmulated) GTEST_SKIP() << "under qemu-user argv[0] is the path the emulator was given";
  ExpectReportNamesTheFile({TempFolder() + "/other-name"}, kLinecheckPath);
}

// The largest address space the process `pid` has had, in bytes.
std::uint64_t PeakAddressSpace(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string name;
    std::uint64_t kib = 0;
    if (fields >> name >> kib && name == "VmPeak:") return kib * 1024;
  }
  return 0;
}

// Under an address-space limit just above what linecheck takes while it
// waits for its line, no allocation can succeed: an empty line, which
// needs no memory, is still answered, and a line of one character runs
// out of memory.
TEST(LinecheckStreams, AnEmptyLineNeedsNoMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "needs an address-space limit";
  if (kEmulated) GTEST_SKIP() << kLimitUnderEmulator;
  if (kCoverageCounters) GTEST_SKIP() << "the programs' coverage counters take memory of their own";
  ChildSetup setup = kLinecheck;
  std::uint64_t waiting = 0;
  {
    StartedChild child(setup);
    ASSERT_TRUE(child.WaitUntilWaitingForInput());
    waiting = PeakAddressSpace(child.pid());
  }
  ASSERT_GT(waiting, 0u);
  // Less than the C library's first heap, which is 128 KiB more than asked.
  setup.address_space_limit = waiting + 64 * 1024;
  const struct {
    std::string line;
    std::string out;
    std::string err;
  } cases[] = {
      {"\n", "0\r\n", ""},
      {"\r\n", "0\r\n", ""},
      {"K\n", "", Report("EOutOfMemory", kAtAllocation, "Out of memory")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    const ChildResult result = RunFedInPieces(setup, {c.line});
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code, c.err.empty() ? 0 : 1);
  }
}

}  // namespace
