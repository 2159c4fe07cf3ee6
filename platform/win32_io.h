#pragma once

// The Windows side's own: shared by console-win32.cc and text_streams-win32.cc.

#include <windows.h>

#include <algorithm>
#include <cstddef>

namespace win32_io {

// The largest single request to ReadFile, WriteFile, _read and _write.
inline constexpr std::size_t kMaxRequest = 1u << 30;

inline unsigned RequestSize(std::size_t size) {
  return static_cast<unsigned>(std::min(size, kMaxRequest));
}

// Whether a failed call met a pipe whose other end has gone: a reader, to a
// write (Windows says ERROR_NO_DATA, or ERROR_BROKEN_PIPE; wine says
// ERROR_PIPE_NOT_CONNECTED), or a writer, to a read. The C library calls it
// EPIPE.
inline bool PipeEndGone(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace win32_io
