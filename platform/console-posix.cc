#include "platform/console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace console {
namespace {

std::uint32_t last_error = 0;

void Fail(int errno_value, bool writing) {
  last_error = ErrorFromErrno(errno_value, writing);
}

void WaitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// read(2) that retries interruptions and waits on a non-blocking descriptor.
ssize_t ReadSome(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      WaitFor(fd, POLLIN);
      continue;
    }
    return -1;
  }
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        WaitFor(fd, POLLOUT);
        continue;
      }
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int DescriptorOf(StdHandle which) {
  switch (which) {
    case StdHandle::kInput: return STDIN_FILENO;
    case StdHandle::kOutput: return STDOUT_FILENO;
    case StdHandle::kError: return STDERR_FILENO;
  }
  return -1;
}

}  // namespace

std::uint32_t ErrorFromErrno(int errno_value, bool writing) {
  switch (errno_value) {
    case ENOENT: return kErrorFileNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case EINVAL: return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EPIPE: return writing ? kErrorNoData : kErrorBrokenPipe;
    case EISDIR: return kErrorInvalidFunction;
    case EIO: return kErrorIoDevice;
    default: return kErrorGenFailure;
  }
}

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

namespace {

// Standard input, when it is a regular file, is read in large blocks and
// small reads are served from memory; ReleaseStdInput gives back the rest.
// Each served read returns what a read of the file itself would have:
// `size` bytes, fewer only at the end of the file.
struct ReadAhead {
  bool probed = false;
  char* block = nullptr;  // null: read the descriptor itself
  std::size_t begin = 0;
  std::size_t end = 0;
};
ReadAhead ahead;

constexpr std::size_t kReadAheadSize = 256 * 1024;

bool ReadsAhead(int fd) {
  if (fd != STDIN_FILENO) return false;
  if (!ahead.probed) {
    ahead.probed = true;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      ahead.block = static_cast<char*>(std::malloc(kReadAheadSize));
    }
  }
  return ahead.block != nullptr;
}

ssize_t ReadFromBlock(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    if (ahead.begin == ahead.end) {
      const ssize_t n = ReadSome(fd, ahead.block, kReadAheadSize);
      if (n <= 0) {
        // A failed block read is retried as the caller's own read, so the
        // caller sees exactly what that read gives.
        if (n < 0 && done == 0) return ReadSome(fd, buffer, size);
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

}  // namespace

bool ReadFile(Handle handle, void* buffer, std::size_t size,
              std::size_t* bytes_read) {
  const int fd = static_cast<int>(handle);
  const ssize_t n = ReadsAhead(fd) ? ReadFromBlock(fd, static_cast<char*>(buffer), size)
                                   : ReadSome(fd, buffer, size);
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
  // A plain flag: a static with a dynamic initialiser needs the C++ runtime.
  static bool sigpipe_ignored = false;
  if (!sigpipe_ignored) {
    signal(SIGPIPE, SIG_IGN);
    sigpipe_ignored = true;
  }
  if (!WriteAll(static_cast<int>(handle), data, size)) {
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

void ReleaseStdInput() {
  if (ahead.end > ahead.begin) {
    lseek(STDIN_FILENO, -static_cast<off_t>(ahead.end - ahead.begin), SEEK_CUR);
  }
  std::free(ahead.block);
  ahead = ReadAhead{};
}

std::ptrdiff_t ReadTextInput(void* buffer, std::size_t size) {
  return ReadSome(STDIN_FILENO, buffer, size);
}

void UnreadTextInput(std::size_t count) {
  struct stat st;
  if (count > 0 && fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
    lseek(STDIN_FILENO, -static_cast<off_t>(count), SEEK_CUR);
  }
}

bool WriteTextOutput(const void* data, std::size_t size) {
  return WriteAll(STDOUT_FILENO, data, size);
}

bool WriteTextError(const void* data, std::size_t size) {
  return WriteAll(STDERR_FILENO, data, size);
}

}  // namespace console
