#include "platform/console.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/posix_io.h"

namespace console {
namespace {

std::uint32_t last_error = 0;

void Fail(int errno_value, bool writing) {
  last_error = posix_io::ErrorFromErrno(errno_value, writing);
}

int DescriptorOf(StdHandle which) {
  switch (which) {
    case StdHandle::kInput: return STDIN_FILENO;
    case StdHandle::kOutput: return STDOUT_FILENO;
    case StdHandle::kError: return STDERR_FILENO;
  }
  return -1;
}

// Standard input, when it is a regular file whose offset can be moved back,
// is read in large blocks and small reads are served from memory;
// ReleaseStdInput gives back the rest. Each served read returns what a read
// of the file itself would have: `size` bytes, fewer only at the end of the
// file (or when a block read fails after some were served; the next read
// then tries again).
struct ReadAhead {
  char* block = nullptr;  // null: read the descriptor itself
  std::size_t begin = 0;
  std::size_t end = 0;
};
ReadAhead ahead;

constexpr std::size_t kReadAheadSize = 256 * 1024;

ssize_t ReadFromBlock(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    if (ahead.begin == ahead.end) {
      const ssize_t n = posix_io::ReadSome(fd, ahead.block, kReadAheadSize);
      if (n <= 0) {
        // A failed block read is retried as the caller's own read, so the
        // caller sees exactly what that read gives.
        if (n < 0 && done == 0) return posix_io::ReadSome(fd, buffer, size);
        break;
      }
      ahead.begin = 0;
      ahead.end = static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min(size - done, ahead.end - ahead.begin);
    std::memcpy(buffer + done, ahead.block + ahead.begin, n);
    ahead.begin += n;
    done += n;
  }
  return static_cast<ssize_t>(done);
}

// A look into standard input's pipe: tee(2) copies what it holds into a
// private pipe without taking it, and the copy is then read from there.
struct PipeLook {
  int read_end = -1;  // -1: no look
  int write_end = -1;
};
PipeLook look;

// Standard input is looked at once, before its first read or look: a
// regular file whose offset can be moved back is read ahead, and a pipe can
// be looked into.
bool probed = false;

void ProbeStdInput() {
  if (probed) return;
  probed = true;
  struct stat st;
  if (fstat(STDIN_FILENO, &st) != 0) return;
  if (S_ISREG(st.st_mode) && posix_io::OffsetOf(STDIN_FILENO) == posix_io::Offset::kMovable) {
    ahead.block = static_cast<char*>(std::malloc(kReadAheadSize));
  }
#if defined(__linux__)
  int ends[2];
  if (S_ISFIFO(st.st_mode) && pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    look.read_end = ends[0];
    look.write_end = ends[1];
  }
#endif
}

bool ReadsAhead(int fd) {
  if (fd != STDIN_FILENO) return false;
  ProbeStdInput();
  return ahead.block != nullptr;
}

void StopLooking() {
  if (look.read_end >= 0) {
    close(look.read_end);
    close(look.write_end);
  }
  look.read_end = look.write_end = -1;
}

// A plain flag: a static with a dynamic initialiser would need the C++ runtime.
bool sigpipe_ignored = false;

}  // namespace

Handle GetStdHandle(StdHandle which) {
  const int fd = DescriptorOf(which);
  if (fcntl(fd, F_GETFL) < 0) {
    Fail(errno, false);
    return kInvalidHandle;
  }
  return fd;
}

FileType GetFileType(Handle handle) {
  struct stat st;
  if (fstat(static_cast<int>(handle), &st) != 0) {
    Fail(errno, false);
    return FileType::kUnknown;
  }
  if (S_ISCHR(st.st_mode)) return FileType::kChar;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FileType::kPipe;
  return FileType::kDisk;
}

bool ReadFile(Handle handle, void* buffer, std::size_t size, std::size_t* bytes_read) {
  const int fd = static_cast<int>(handle);
  const ssize_t n = ReadsAhead(fd) ? ReadFromBlock(fd, static_cast<char*>(buffer), size)
                                   : posix_io::ReadSome(fd, buffer, size);
  if (n < 0) {
    *bytes_read = 0;
    Fail(errno, false);
    return false;
  }
  *bytes_read = static_cast<std::size_t>(n);
  return true;
}

bool WriteFile(Handle handle, const void* data, std::size_t size) {
  // A reader that has gone must show up as a failed write, not a silent death.
  if (!sigpipe_ignored) sigpipe_ignored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  if (!posix_io::WriteAll(static_cast<int>(handle), data, size)) {
    Fail(errno, true);
    return false;
  }
  return true;
}

std::uint32_t GetLastError() { return last_error; }

std::size_t GetModuleFileNameA(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
  if (n < 0) {
    const char* name = program_invocation_name;
    n = static_cast<ssize_t>(std::min(std::strlen(name), size - 1));
    std::memcpy(buffer, name, static_cast<std::size_t>(n));
  }
  buffer[n] = '\0';
  // The link of a program removed while it runs carries this mark.
  constexpr std::string_view kDeleted = " (deleted)";
  if (std::string_view(buffer, static_cast<std::size_t>(n)).ends_with(kDeleted)) {
    n -= static_cast<ssize_t>(kDeleted.size());
    buffer[n] = '\0';
  }
  return static_cast<std::size_t>(n);
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

void CharToOemA(const char* from, char* to) {
  // Both code pages are the same bytes here.
  if (from != to) std::memmove(to, from, std::strlen(from) + 1);
}

std::size_t PeekStdInput(void* buffer, std::size_t size) {
#if defined(__linux__)
  ProbeStdInput();
  if (look.read_end < 0) return 0;
  ssize_t n = tee(STDIN_FILENO, look.write_end, size, SPLICE_F_NONBLOCK);
  if (n < 0 && errno == EAGAIN) {
    // Nothing there yet: wait as a read would.
    posix_io::SystemCalls calls;
    posix_io::WaitFor(calls, STDIN_FILENO, POLLIN);
    n = tee(STDIN_FILENO, look.write_end, size, SPLICE_F_NONBLOCK);
  }
  if (n <= 0) {
    // Not now (taken by another reader, or interrupted), or not at all.
    if (n < 0 && errno != EAGAIN && errno != EINTR) StopLooking();
    return 0;
  }
  // The copy is read as all but its last byte, then that byte. A pipe in
  // packet mode (its writer asked for O_DIRECT, whichever end) keeps its
  // writes apart: a read stops at the end of one and drops the rest of a
  // longer one, so a short first read or a missing last byte tells it.
  // Such a pipe is read 128 bytes at a time, as it comes.
  const auto copied = static_cast<std::size_t>(n);
  char* const into = static_cast<char*>(buffer);
  if (read(look.read_end, into, copied - 1) != n - 1 ||
      read(look.read_end, into + copied - 1, 1) != 1) {
    StopLooking();
    return 0;
  }
  return copied;
#else
  (void)buffer;
  (void)size;
  return 0;
#endif
}

bool ReleaseStdInput() {
  StopLooking();
  const std::size_t unread = ahead.end - ahead.begin;
  std::free(ahead.block);
  ahead = ReadAhead{};
  if (unread > 0 && lseek(STDIN_FILENO, -static_cast<off_t>(unread), SEEK_CUR) < 0) {
    Fail(errno, false);
    return false;
  }
  return true;
}

}  // namespace console
