#pragma once

#include <errno.h>

#include <cstdint>

// The console error numbers that linecheck reports for errno values, as its
// manual page lists them. The tests and the first-line fuzzer hold them here,
// apart from the platform layer's own table, so that a fault in that table
// fails a test.
inline std::uint32_t ConsoleError(int error, bool writing) {
  struct Entry {
    int error;
    std::uint32_t reading;
    std::uint32_t writing;
  };
  static constexpr Entry kEntries[] = {
      {ENOENT, 2, 2},     {EMFILE, 4, 4},    {ENFILE, 4, 4},   {EACCES, 5, 5},
      {EPERM, 5, 5},      {EBADF, 6, 6},     {EINVAL, 87, 87}, {ENOSPC, 112, 112},
      {EDQUOT, 112, 112}, {EPIPE, 109, 232}, {EISDIR, 1, 1},   {EIO, 1117, 1117},
  };
  for (const Entry& entry : kEntries) {
    if (entry.error == error) return writing ? entry.writing : entry.reading;
  }
  return 31;
}
