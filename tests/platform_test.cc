#include <errno.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>

#include "bytes/byte_buffer.h"
#include "platform/console.h"
#include "platform/posix_io.h"
#include "tests/console_errors.h"

namespace {

TEST(Console, ErrorNumbersKeepTheirMeaning) {
  for (const int error : {ENOENT, EMFILE, ENFILE, EACCES, EPERM, EBADF, EINVAL, ENOSPC, EDQUOT,
                          EPIPE, EISDIR, EIO, ENOMEM, ETIMEDOUT}) {
    for (const bool writing : {false, true}) {
      EXPECT_EQ(posix_io::ErrorFromErrno(error, writing), ConsoleError(error, writing))
          << "errno " << error << (writing ? " writing" : " reading");
    }
  }
}

TEST(Console, BaseNameDropsTheFolder) {
  EXPECT_STREQ(console::BaseName("/usr/bin/linecheck"), "linecheck");
  EXPECT_STREQ(console::BaseName("linecheck"), "linecheck");
  EXPECT_STREQ(console::BaseName("/tmp/100%s/line%dcheck"), "line%dcheck");
}

// System calls that give scripted results: a count, or -1 with an errno
// value; what the script does not say succeeds in full.
struct ScriptedCalls {
  struct Result {
    ssize_t value;
    int error = 0;
  };
  std::deque<Result> reads, writes, polls;
  std::string written;
  int polled = 0;

  static ssize_t Next(std::deque<Result>& results, ssize_t otherwise) {
    if (results.empty()) return otherwise;
    const Result r = results.front();
    results.pop_front();
    if (r.value < 0) errno = r.error;
    return r.value;
  }
  ssize_t Read(int, void* buffer, std::size_t size) {
    const ssize_t n = Next(reads, static_cast<ssize_t>(size));
    for (ssize_t i = 0; i < n; ++i) static_cast<char*>(buffer)[i] = 'K';
    return n;
  }
  ssize_t Write(int, const void* data, std::size_t size) {
    const ssize_t n = Next(writes, static_cast<ssize_t>(size));
    if (n > 0) written.append(static_cast<const char*>(data), static_cast<std::size_t>(n));
    return n;
  }
  int Poll(pollfd&) {
    ++polled;
    return static_cast<int>(Next(polls, 1));
  }
};

TEST(PosixIo, ReadsRetryInterruptionsAndWaitWhenNotReady) {
  ScriptedCalls calls;
  calls.reads = {{-1, EINTR}, {-1, EAGAIN}, {-1, EINTR}, {3}};
  calls.polls = {{-1, EINTR}, {1}};
  char buffer[8];
  EXPECT_EQ(posix_io::ReadSome(0, buffer, sizeof buffer, calls), 3);
  EXPECT_EQ(calls.polled, 2);
  EXPECT_TRUE(calls.reads.empty());

  calls.reads = {{-1, EINTR}, {-1, EIO}, {5}};
  EXPECT_EQ(posix_io::ReadSome(0, buffer, sizeof buffer, calls), -1);
  EXPECT_EQ(errno, EIO);
}

TEST(PosixIo, WritesGoOnUntilEveryByteIsWritten) {
  ScriptedCalls calls;
  calls.writes = {{2}, {-1, EINTR}, {-1, EAGAIN}, {1}, {-1, EWOULDBLOCK}};
  EXPECT_TRUE(posix_io::WriteAll(1, "401\r\n", 5, calls));
  EXPECT_EQ(calls.written, "401\r\n");
  EXPECT_EQ(calls.polled, 2);

  calls.written.clear();
  calls.writes = {{3}, {-1, ENOSPC}};
  EXPECT_FALSE(posix_io::WriteAll(1, "401\r\n", 5, calls));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(calls.written, "401");
}

// A wait that fails, as poll does with EINVAL once the process may open no
// file, ends the read or write with poll's error instead of trying again.
TEST(PosixIo, AFailedWaitEndsTheReadOrWrite) {
  ScriptedCalls calls;
  calls.reads = {{-1, EAGAIN}, {3}};
  calls.polls = {{-1, EINTR}, {-1, EINVAL}, {1}};
  char buffer[8];
  EXPECT_EQ(posix_io::ReadSome(0, buffer, sizeof buffer, calls), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(calls.polled, 2);
  EXPECT_EQ(calls.reads.size(), 1u);

  calls.polled = 0;
  calls.writes = {{2}, {-1, EAGAIN}};
  calls.polls = {{-1, ENOMEM}, {1}};
  EXPECT_FALSE(posix_io::WriteAll(1, "401\r\n", 5, calls));
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(calls.polled, 1);
  EXPECT_EQ(calls.written, "40");
}

TEST(ByteBuffer, ASizeBeyondMemoryFailsAndLeavesTheBufferAlone) {
  ByteBuffer buffer;
  ASSERT_TRUE(Append(buffer, "KA", 2));
  EXPECT_FALSE(Reserve(buffer, static_cast<std::size_t>(-1) / 2));
  EXPECT_FALSE(Reserve(buffer, static_cast<std::size_t>(-1) - 1));
  EXPECT_EQ(std::string(buffer.data, buffer.size), "KA");
  Release(buffer);
}

}  // namespace
