#pragma once

// The Windows side's own: shared by console-win32.cc and text_streams-win32.cc.

#include <algorithm>
#include <cstddef>

namespace win32_io {

// The largest single request to ReadFile, WriteFile, _read and _write.
inline constexpr std::size_t kMaxRequest = 1u << 30;

inline unsigned RequestSize(std::size_t size) {
  return static_cast<unsigned>(std::min(size, kMaxRequest));
}

}  // namespace win32_io
