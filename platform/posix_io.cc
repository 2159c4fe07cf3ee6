#include "platform/posix_io.h"

#include "platform/console.h"

namespace posix_io {

std::uint32_t ErrorFromErrno(int errno_value, bool writing) {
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
    case EPIPE: return writing ? kErrorNoData : kErrorBrokenPipe;
    case EISDIR: return kErrorInvalidFunction;
    case EIO: return kErrorIoDevice;
    default: return kErrorGenFailure;
  }
}

}  // namespace posix_io
