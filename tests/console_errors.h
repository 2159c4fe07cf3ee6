#pragma once

#include <errno.h>

#include <cstdint>

// The console error numbers that linecheck reports for errno values, as its
// manual page lists them. The tests and the first-line fuzzer hold them here,
// apart from the platform layer's own table, so that a fault in that table
// fails a test.

// A failed call's other than a write: a read's, a seek's.
inline std::uint32_t ConsoleError(int error) {
  struct Entry {
    int error;
    std::uint32_t code;
  };
  static constexpr Entry kEntries[] = {
      {ENOENT, 2},  {EMFILE, 4},   {ENFILE, 4},   {EACCES, 5},  {EPERM, 5},  {EBADF, 6},
      {EINVAL, 87}, {ENOSPC, 112}, {EDQUOT, 112}, {EPIPE, 109}, {EISDIR, 1}, {EIO, 1117},
  };
  for (const Entry& entry : kEntries) {
    if (entry.error == error) return entry.code;
  }
  return 31;
}

// A failed write's: the same, but a reader that went away is no broken pipe
// there but "no data".
inline std::uint32_t ConsoleWriteError(int error) {
  return error == EPIPE ? 232 : ConsoleError(error);
}
