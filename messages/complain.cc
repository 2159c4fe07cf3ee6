#include "messages/complain.h"

#include <cerrno>
#include <cstring>

#include "platform/text_streams.h"

int Complain(const char* program, const char* what, int errno_value) {
  char message[512] = "";
  std::strncat(message, program, 80);
  std::strncat(message, ": ", 3);
  std::strncat(message, what, 100);
  if (errno_value != 0) {
    std::strncat(message, ": ", 3);
    std::strncat(message, std::strerror(errno_value), 300);
  }
  std::strncat(message, "\n", 2);
  text_streams::WriteTextError(message, std::strlen(message));
  return 1;
}

int EndAfterFailedWrite(const char* program, int errno_value) {
  if (errno_value == EPIPE) return 1;
  return Complain(program, "write error", errno_value);
}
