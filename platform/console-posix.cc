/*
 * Carries out the console calls on POSIX descriptors, a handle being the descriptor's number. A
 * failed call on a handle records errno and its console number through Fail, for GetLastError and
 * ErrnoOfLastError to return. Success does not clear that record, so it has a meaning only right
 * after a failure. It is a single pair of globals, not one for each thread.
 */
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
int last_errno = 0;

// Records the failure of the call that just set errno, and its console
// number by `number`.
void Fail(std::uint32_t (*number)(int)) {
  last_errno = errno;
  last_error = number(last_errno);
}

int DescriptorOf(StdHandle which) {
  switch (which) {
    case StdHandle::kInput: return STDIN_FILENO;
    case StdHandle::kOutput: return STDOUT_FILENO;
    case StdHandle::kError: return STDERR_FILENO;
  }
  // A value outside the enumeration becomes a descriptor that fcntl refuses, so GetStdHandle
  // answers kInvalidHandle.
  return -1;
}

}  // namespace

Handle GetStdHandle(StdHandle which) {
  const int fd = DescriptorOf(which);
  // Asking for the flags changes nothing and fails when the descriptor is not open.
  if (fcntl(fd, F_GETFL) < 0) {
    Fail(posix_io::ErrorFromErrno);
    return kInvalidHandle;
  }
  return fd;
}

bool FileTypeIsKnown(Handle handle) {
  struct stat st;
  if (posix_io::StatOf(static_cast<int>(handle), &st) != 0) {
    Fail(posix_io::ErrorFromErrno);
    return false;
  }
  return true;
}

// A write to a pipe without a reader then fails with EPIPE, which WriteFile can record.
void IgnoreBrokenPipeSignal() { signal(SIGPIPE, SIG_IGN); }

bool ReadFile(Handle handle, void* buffer, std::size_t size, std::size_t* bytes_read) {
  const ssize_t n = posix_io::ReadSome(static_cast<int>(handle), buffer, size);
  if (n < 0) {
    *bytes_read = 0;
    Fail(posix_io::ErrorFromErrno);
    return false;
  }
  *bytes_read = static_cast<std::size_t>(n);
  return true;
}

bool WriteFile(Handle handle, const void* data, std::size_t size) {
  if (!posix_io::WriteAll(static_cast<int>(handle), data, size)) {
    Fail(posix_io::WriteErrorFromErrno);
    return false;
  }
  return true;
}

const char* TextLineEnd() { return "\n"; }

std::uint32_t GetLastError() { return last_error; }

int ErrnoOfLastError() { return last_errno; }

std::size_t GetModuleFileNameA(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  // readlink writes no NUL, hence the byte held back; a longer path is cut. Its failure gives an
  // empty string and 0, without a record in Fail.
  ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
  if (n < 0) n = 0;
  buffer[n] = '\0';
  // The link of a program removed while it runs carries this mark.
  constexpr std::string_view kDeleted = " (deleted)";
  if (std::string_view(buffer, static_cast<std::size_t>(n)).ends_with(kDeleted)) {
    // "/bin/x (deleted)" goes from 16 characters to 6, leaving "/bin/x".
    n -= static_cast<ssize_t>(kDeleted.size());
    buffer[n] = '\0';
  }
  return static_cast<std::size_t>(n);
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  // The result points into `path` and lives as long as it does; a path that ends in a slash gives
  // an empty name.
  return slash == nullptr ? path : slash + 1;
}

void CharToOemA(const char* from, char* to) {
  // Both code pages are the same bytes here.
  if (from != to) std::memmove(to, from, std::strlen(from) + 1);
}

bool MoveFilePointerBack(Handle handle, std::size_t count) {
  if (!posix_io::MoveBack(static_cast<int>(handle), count)) {
    Fail(posix_io::ErrorFromErrno);
    return false;
  }
  return true;
}

}  // namespace console
