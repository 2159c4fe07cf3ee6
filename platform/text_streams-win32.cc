#include "platform/text_streams.h"

#include <io.h>
#include <windows.h>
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
      // The C runtime calls a reader that has gone EINVAL; the system's
      // own error says what it is.
      if (n < 0 && win32_io::PipeEndGone(GetLastError())) errno = EPIPE;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Where the last read that gave bytes started, and how many it gave; -1
// where standard input is no file.
__int64 text_read_start = -1;
std::size_t text_read_size = 0;
// Whether standard input is a file: 1 or 0 once asked, -1 before.
int input_is_file = -1;

// Standard input's offset, asked of the system: the C runtime's _lseeki64
// would also forget the end of input that text mode found at a Ctrl-Z, and
// the next read would go on after the raw block that held it. -1 where
// standard input is no file.
__int64 InputOffset() {
  const HANDLE input = reinterpret_cast<HANDLE>(_get_osfhandle(0));
  if (input_is_file < 0) input_is_file = GetFileType(input) == FILE_TYPE_DISK;
  LARGE_INTEGER here;
  const LARGE_INTEGER none{};
  return input_is_file && SetFilePointerEx(input, none, &here, FILE_CURRENT) ? here.QuadPart : -1;
}

// Leaves the offset just after the first `keep` bytes of the last read.
// Text mode turns CR LF into LF, so the bytes handed out do not tell where
// that is in the file: the read is made again, up to what is kept.
bool SeekIntoLastRead(std::size_t keep) {
  if (_lseeki64(0, text_read_start, SEEK_SET) < 0) return false;
  char scratch[4096];
  while (keep > 0) {
    const int n = _read(0, scratch, RequestSize(std::min(keep, sizeof scratch)));
    if (n < 0) return false;
    if (n == 0) break;
    keep -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::intptr_t InputHandle() { return _get_osfhandle(0); }

std::ptrdiff_t ReadTextInput(void* buffer, std::size_t size) {
  const __int64 start = InputOffset();
  const int n = _read(0, buffer, RequestSize(size));
  if (n == 0 && text_read_size > 0 && text_read_start >= 0) {
    // The input ended where the bytes of the last read did: at the end of
    // the file, or at a Ctrl-Z, past whose raw block the system has read.
    // The offset goes back there, so that a later reader starts at the
    // Ctrl-Z.
    if (!SeekIntoLastRead(text_read_size)) return -1;
    text_read_size = 0;
    return 0;
  }
  text_read_start = start;
  text_read_size = n > 0 ? static_cast<std::size_t>(n) : 0;
  return n;
}

bool UnreadTextInput(std::size_t count) {
  if (count == 0 || count > text_read_size || text_read_start < 0) return true;
  return SeekIntoLastRead(text_read_size - count);
}

bool WriteTextOutput(const void* data, std::size_t size) { return WriteAllText(1, data, size); }

bool WriteTextError(const void* data, std::size_t size) { return WriteAllText(2, data, size); }

}  // namespace text_streams
