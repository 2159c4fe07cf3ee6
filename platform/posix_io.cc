/*
 * Maps errno values to the console's error numbers through one table, with any unlisted value
 * becoming kErrorGenFailure.
 */
#include "platform/posix_io.h"

#include "platform/console.h"

namespace posix_io {

std::uint32_t ErrorFromErrno(int errno_value) {
  using namespace console;
  switch (errno_value) {
    case ENOENT: return kErrorFileNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case EINVAL: return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EPIPE: return kErrorBrokenPipe;
    case EISDIR: return kErrorInvalidFunction;
    case EIO: return kErrorIoDevice;
    default: return kErrorGenFailure;
  }
}

// EPIPE from a write gives 232, where the table gives 109 for a read; every other value goes
// through the table unchanged.
std::uint32_t WriteErrorFromErrno(int errno_value) {
  return errno_value == EPIPE ? console::kErrorNoData : ErrorFromErrno(errno_value);
}

}  // namespace posix_io
