/*
 * Tests the layer between the programs and the system inside the test process: error numbers, the
 * shown file name, the kind of an input, the read and write loops and the growing buffer. Real
 * pipes and files serve for the input's kind, while the loops get ScriptedCalls, which hand out
 * listed results and count the waits, so that interruptions and partial writes come in a fixed
 * order. errno is compared right after the failed call, before another call can change it.
 */
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <string>

#include "bytes/byte_buffer.h"
#include "platform/console.h"
#include "platform/posix_io.h"
#include "platform/std_input.h"
#include "tests/console_errors.h"
#include "tests/scripted_input.h"

namespace {

TEST(Console, ErrorNumbersKeepTheirMeaning) {
  // EINTR and EAGAIN are not in the list: ReadSome and WriteAll go on after them.
  for (const int error : {ENOENT, EMFILE, ENFILE, EACCES, EPERM, EBADF, EINVAL, ENOSPC, EDQUOT,
                          EPIPE, EISDIR, EIO, ENOMEM, ETIMEDOUT}) {
    EXPECT_EQ(posix_io::ErrorFromErrno(error), ConsoleError(error)) << "errno " << error;
    EXPECT_EQ(posix_io::WriteErrorFromErrno(error), ConsoleWriteError(error))
        << "errno " << error << " writing";
  }
}

TEST(Console, BaseNameDropsTheFolder) {
  EXPECT_STREQ(console::BaseName("/usr/bin/linecheck"), "linecheck");
  EXPECT_STREQ(console::BaseName("linecheck"), "linecheck");
  EXPECT_STREQ(console::BaseName("/tmp/100%s/line%dcheck"), "line%dcheck");
}

// The probe and the look ask the input they are given, whatever descriptor
// 0 of the test is.
TEST(StdInput, ProbeAndPeekAskTheGivenInput) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(write(pipe_ends[1], "KAB\n", 4), 4);
  EXPECT_EQ(std_input::Probe(pipe_ends[0]), std_input::Kind::kPipe);
  char look[8] = {};
  // On Linux the look copies the bytes and leaves them in the pipe. Elsewhere it returns 0, so a 0
  // does not prove the pipe empty.
  const std::size_t seen = std_input::Peek(pipe_ends[0], look, sizeof look);
#if defined(__linux__)
  EXPECT_EQ(std::string(look, seen), "KAB\n");
#else
  EXPECT_EQ(seen, 0u);
#endif
  char taken[8];
  EXPECT_EQ(read(pipe_ends[0], taken, sizeof taken), 4) << "the look took what it showed";
  close(pipe_ends[0]);
  close(pipe_ends[1]);

  // The running program's own file is a regular one, so its offset can be set, which a pipe does
  // not allow.
  const int file = open("/proc/self/exe", O_RDONLY);
  ASSERT_GE(file, 0);
  EXPECT_EQ(std_input::Probe(file), std_input::Kind::kMovable);
  close(file);
}

TEST(PosixIo, ReadsRetryInterruptionsAndWaitWhenNotReady) {
  char buffer[8];
  // EINTR leads straight to another read, EAGAIN to a wait. The first wait is itself interrupted
  // and repeated, then the input is ready, the third read is interrupted and the fourth brings
  // "KAB": four reads, two waits.
  ScriptedReads ready({{"", EINTR}, {"", EAGAIN}, {"", EINTR}, {"KAB"}});
  ScriptedCalls calls{.reads = ready, .polls = {{-1, EINTR}, {1}}};
  EXPECT_EQ(posix_io::ReadSome(0, buffer, sizeof buffer, calls), 3);
  EXPECT_EQ(std::string(buffer, 3), "KAB");
  EXPECT_EQ(calls.polled, 2);
  EXPECT_EQ(ready.reads(), 4u);

  ScriptedReads failing({{"", EINTR}, {"", EIO}, {"KAB"}});
  EXPECT_EQ(posix_io::ReadSome(0, buffer, sizeof buffer, ScriptedCalls{failing}), -1);
  EXPECT_EQ(errno, EIO);
}

TEST(PosixIo, WritesGoOnUntilEveryByteIsWritten) {
  ScriptedReads none({});
  // Of the five bytes, 2 and then 1 are taken, with one plain retry and two waits between and
  // after them. The last two bytes go out once the script has run out, where calls succeed.
  ScriptedCalls calls{.reads = none,
                      .writes = {{2}, {-1, EINTR}, {-1, EAGAIN}, {1}, {-1, EWOULDBLOCK}}};
  EXPECT_TRUE(posix_io::WriteAll(1, "401\r\n", 5, calls));
  EXPECT_EQ(calls.written, "401\r\n");
  EXPECT_EQ(calls.polled, 2);

  // A failure does not undo what went before: the three bytes already taken stay written although
  // the result is false.
  ScriptedCalls failing{.reads = none, .writes = {{3}, {-1, ENOSPC}}};
  EXPECT_FALSE(posix_io::WriteAll(1, "401\r\n", 5, failing));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(failing.written, "401");
}

// A wait that fails, as poll does with EINVAL once the process may open no
// file, ends the read or write with poll's error instead of trying again.
TEST(PosixIo, AFailedWaitEndsTheReadOrWrite) {
  char buffer[8];
  ScriptedReads reads({{"", EAGAIN}, {"KAB"}});
  // The interrupted wait is repeated, but EINVAL ends the call after one read and two waits,
  // leaving "KAB" and the successful wait unused.
  ScriptedCalls reading{.reads = reads, .polls = {{-1, EINTR}, {-1, EINVAL}, {1}}};
  EXPECT_EQ(posix_io::ReadSome(0, buffer, sizeof buffer, reading), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(reading.polled, 2);
  EXPECT_EQ(reads.reads(), 1u);

  ScriptedCalls writing{
      .reads = reads, .writes = {{2}, {-1, EAGAIN}}, .polls = {{-1, ENOMEM}, {1}}};
  EXPECT_FALSE(posix_io::WriteAll(1, "401\r\n", 5, writing));
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(writing.polled, 1);
  EXPECT_EQ(writing.written, "40");
}

// Reserving the room that is free, none at all on an empty buffer, moves
// nothing and allocates nothing: a run whose line is empty needs no memory.
TEST(ByteBuffer, ReservingTheFreeRoomAllocatesNothing) {
  ByteBuffer buffer;
  ASSERT_TRUE(Reserve(buffer, 0));
  EXPECT_EQ(buffer.data, nullptr);
  EXPECT_EQ(buffer.capacity, 0u);

  ASSERT_TRUE(Append(buffer, "KAB", 3));
  const char* const data = buffer.data;
  const std::size_t capacity = buffer.capacity;
  // The count is room beyond the present size: with 3 bytes held, capacity - 3 more fit exactly.
  // An unchanged pointer shows that nothing was moved.
  ASSERT_TRUE(Reserve(buffer, capacity - 3));
  EXPECT_EQ(buffer.data, data);
  EXPECT_EQ(buffer.capacity, capacity);
  Release(buffer);
}

TEST(ByteBuffer, ASizeBeyondMemoryFailsAndLeavesTheBufferAlone) {
  ByteBuffer buffer;
  ASSERT_TRUE(Append(buffer, "KA", 2));
  EXPECT_FALSE(Reserve(buffer, static_cast<std::size_t>(-1) / 2));
  // Added to the 2 bytes held, this size wraps around to 0, which would look like room enough, so
  // the overflow has to be noticed before the sum is used.
  EXPECT_FALSE(Reserve(buffer, static_cast<std::size_t>(-1) - 1));
  EXPECT_EQ(std::string(buffer.data, buffer.size), "KA");
  Release(buffer);
}

}  // namespace
