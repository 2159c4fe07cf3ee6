/*
 * Binds the text stream calls to descriptors 0, 1 and 2 through posix_io's retrying loops, with no
 * line end conversion.
 */
#include "platform/text_streams.h"

#include <errno.h>
#include <unistd.h>

#include "platform/posix_io.h"

namespace text_streams {

std::intptr_t InputHandle() { return STDIN_FILENO; }

std::ptrdiff_t ReadTextInput(void* buffer, std::size_t size) {
  return posix_io::ReadSome(STDIN_FILENO, buffer, size);
}

bool UnreadTextInput(std::size_t count) {
  // Giving back nothing succeeds without a seek, which would fail on a pipe.
  return count == 0 || posix_io::MoveBack(STDIN_FILENO, count);
}

bool WriteTextOutput(const void* data, std::size_t size) {
  return posix_io::WriteAll(STDOUT_FILENO, data, size);
}

bool WriteTextError(const void* data, std::size_t size) {
  return posix_io::WriteAll(STDERR_FILENO, data, size);
}

}  // namespace text_streams
