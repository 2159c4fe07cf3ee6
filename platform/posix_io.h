#pragma once

// The POSIX side's own pieces, shared by its implementation files: read and
// write loops that retry interruptions and wait on non-blocking descriptors,
// and the console's error numbers for errno values.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

// Offsets past 2 GiB of standard input and output: the build asks for
// 64-bit file offsets on 32-bit systems too (_FILE_OFFSET_BITS=64).
static_assert(sizeof(off_t) == 8, "64-bit file offsets are needed");

namespace posix_io {

// The system calls the loops make; tests put scripted ones in their place.
struct SystemCalls {
  ssize_t Read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }
  ssize_t Write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
  int Poll(pollfd& wanted) { return ::poll(&wanted, 1, -1); }
};

// Waits until `fd` is ready for `events`; false, with poll's errno, when
// the wait itself fails: a wait that keeps failing must not spin.
template <class Calls>
bool WaitFor(Calls& calls, int fd, short events) {
  pollfd wanted{fd, events, 0};
  for (;;) {
    if (calls.Poll(wanted) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// One read of at most `size` bytes: 0 at the end of input, -1 with errno
// set on failure, a failed wait for data included.
template <class Calls = SystemCalls>
ssize_t ReadSome(int fd, void* buffer, std::size_t size, Calls&& calls = {}) {
  for (;;) {
    const ssize_t n = calls.Read(fd, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (!WaitFor(calls, fd, POLLIN)) return -1;
  }
}

// Writes all `size` bytes; false with errno set on failure, a failed wait
// for room included.
template <class Calls = SystemCalls>
bool WriteAll(int fd, const void* data, std::size_t size, Calls&& calls = {}) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = calls.Write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (!WaitFor(calls, fd, POLLOUT)) return false;
      continue;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// fstat(2) by another way into the same call: glibc's fstat touches pages
// of the C library that a short run otherwise never maps, and they cost it
// 128 KiB of resident memory (bench/per_run_bench).
inline int StatOf(int fd, struct stat* st) {
#if defined(AT_EMPTY_PATH)
  return fstatat(fd, "", st, AT_EMPTY_PATH);
#else
  return fstat(fd, st);
#endif
}

// Moves the offset of `fd` back over the last `count` bytes read; false
// with errno set when it cannot.
inline bool MoveBack(int fd, std::size_t count) {
  return lseek(fd, -static_cast<off_t>(count), SEEK_CUR) >= 0;
}

// The error number GetLastError reports for the errno value of a failed
// call, and of a failed write: the same but for EPIPE, which a read takes
// for a broken pipe and a write for a reader that went away.
std::uint32_t ErrorFromErrno(int errno_value);
std::uint32_t WriteErrorFromErrno(int errno_value);

}  // namespace posix_io
