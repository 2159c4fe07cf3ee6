#include "platform/text_streams.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix_io.h"

namespace console {
namespace {

using posix_io::Offset;

// What standard input's offset allows, found by the first read. Of a pipe
// or a terminal, what was read is gone anyway.
bool probed = false;
Offset offset = Offset::kNone;

}  // namespace

std::ptrdiff_t ReadTextInput(void* buffer, std::size_t size) {
  if (!probed) {
    probed = true;
    offset = posix_io::OffsetOf(STDIN_FILENO);
  }
  if (offset == Offset::kUntold) size = std::min<std::size_t>(size, 1);
  return posix_io::ReadSome(STDIN_FILENO, buffer, size);
}

bool UnreadTextInput(std::size_t count) {
  if (offset != Offset::kMovable || count == 0) return true;
  return lseek(STDIN_FILENO, -static_cast<off_t>(count), SEEK_CUR) >= 0;
}

bool WriteTextOutput(const void* data, std::size_t size) {
  return posix_io::WriteAll(STDOUT_FILENO, data, size);
}

bool WriteTextError(const void* data, std::size_t size) {
  return posix_io::WriteAll(STDERR_FILENO, data, size);
}

}  // namespace console
