#include "platform/text_streams.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix_io.h"

namespace console {
namespace {

// What standard input's offset allows, found by the first read.
enum class Offset { kUnknown, kMovable, kNone, kUntold };
Offset offset = Offset::kUnknown;

Offset ProbeOffset() {
  if (lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0) return Offset::kMovable;
  // Pipes and terminals have none: what was read of them is gone anyway.
  return errno == ESPIPE ? Offset::kNone : Offset::kUntold;
}

}  // namespace

std::ptrdiff_t ReadTextInput(void* buffer, std::size_t size) {
  if (offset == Offset::kUnknown) offset = ProbeOffset();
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
