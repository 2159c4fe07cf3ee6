#include "platform/text_streams.h"

#include <io.h>
#include <cerrno>
#include <cstdio>

#include <algorithm>

#include "platform/win32_io.h"

namespace text_streams {
namespace {

using win32_io::RequestSize;

bool WriteAllText(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // Counts bytes taken from `data`, before LF becomes CR LF.
    const int n = _write(fd, p, RequestSize(size));
    if (n <= 0) {
      if (n == 0) errno = EIO;  // a write that took nothing says no why
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Where the last ReadTextInput started, and what it returned.
__int64 text_read_start = -1;
std::size_t text_read_size = 0;

}  // namespace

std::ptrdiff_t ReadTextInput(void* buffer, std::size_t size) {
  text_read_start = _lseeki64(0, 0, SEEK_CUR);
  const int n = _read(0, buffer, RequestSize(size));
  text_read_size = n > 0 ? static_cast<std::size_t>(n) : 0;
  return n;
}

bool UnreadTextInput(std::size_t count) {
  // Text mode turns CR LF into LF, so the bytes handed out do not tell how
  // far to seek back: the last read is made again, up to what was kept.
  if (count == 0 || count > text_read_size || text_read_start < 0) return true;
  if (_lseeki64(0, text_read_start, SEEK_SET) < 0) return false;
  std::size_t keep = text_read_size - count;
  char scratch[4096];
  while (keep > 0) {
    const int n = _read(0, scratch, RequestSize(std::min(keep, sizeof scratch)));
    if (n < 0) return false;
    if (n == 0) break;
    keep -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteTextOutput(const void* data, std::size_t size) { return WriteAllText(1, data, size); }

bool WriteTextError(const void* data, std::size_t size) { return WriteAllText(2, data, size); }

}  // namespace text_streams
