#include "platform/console.h"

#include <windows.h>

#include <cerrno>

#include <algorithm>

#include "platform/win32_io.h"

namespace console {
namespace {

// Set only on failure and not cleared by a success, so it means something only right after a call
// that reported failure.
DWORD last_error = 0;

HANDLE ToNative(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

DWORD StdHandleId(StdHandle which) {
  switch (which) {
    case StdHandle::kInput: return STD_INPUT_HANDLE;
    case StdHandle::kOutput: return STD_OUTPUT_HANDLE;
    case StdHandle::kError: return STD_ERROR_HANDLE;
  }
  return STD_INPUT_HANDLE;
}

}  // namespace

Handle GetStdHandle(StdHandle which) {
  const HANDLE handle = ::GetStdHandle(StdHandleId(which));
  if (handle == INVALID_HANDLE_VALUE) {
    last_error = ::GetLastError();
    return kInvalidHandle;
  }
  if (handle == nullptr) {  // the process has no such stream
    last_error = ERROR_INVALID_HANDLE;
    return kInvalidHandle;
  }
  return reinterpret_cast<Handle>(handle);
}

bool FileTypeIsKnown(Handle handle) { return ::GetFileType(ToNative(handle)) != FILE_TYPE_UNKNOWN; }

void IgnoreBrokenPipeSignal() {}

bool ReadFile(Handle handle, void* buffer, std::size_t size, std::size_t* bytes_read) {
  DWORD got = 0;
  const bool ok = ::ReadFile(ToNative(handle), buffer, win32_io::RequestSize(size), &got, nullptr);
  *bytes_read = ok ? got : 0;
  // A pipe whose writer has closed fails here with ERROR_BROKEN_PIPE; FailedRead in
  // console_input.h turns that into the end of input.
  if (!ok) last_error = ::GetLastError();
  return ok;
}

bool WriteFile(Handle handle, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD put = 0;
    if (!::WriteFile(ToNative(handle), p, win32_io::RequestSize(size), &put, nullptr)) {
      last_error = ::GetLastError();
      return false;
    }
    // A success that took no bytes would leave size unchanged and repeat the loop forever, so it
    // counts as a failure.
    if (put == 0) {
      last_error = ERROR_WRITE_FAULT;
      return false;
    }
    p += put;
    size -= put;
  }
  return true;
}

const char* TextLineEnd() { return "\r\n"; }

std::uint32_t GetLastError() { return last_error; }

int ErrnoOfLastError() {
  if (win32_io::PipeEndGone(last_error)) return EPIPE;
  // The C runtime's own mapping, for the errors a standard stream meets;
  // it gives EINVAL for any other.
  switch (last_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
    case ERROR_DISK_FULL: return ENOSPC;
    default: return EINVAL;
  }
}

std::size_t GetModuleFileNameA(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  const DWORD room = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
  // Returns 0 on failure, which leaves an empty string below. With size 260 and a longer path it
  // returns 260, so length becomes 259 and the NUL goes in the last byte.
  const DWORD n = ::GetModuleFileNameA(nullptr, buffer, room);
  // A cut name may come back without its NUL.
  const std::size_t length = std::min<std::size_t>(n, size - 1);
  buffer[length] = '\0';
  return length;
}

const char* BaseName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    // The colon covers a drive without a folder: "C:a.exe" gives "a.exe". A path that ends in a
    // separator gives an empty name.
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  return name;
}

void CharToOemA(const char* from, char* to) { ::CharToOemA(from, to); }

bool MoveFilePointerBack(Handle handle, std::size_t count) {
  LARGE_INTEGER distance;
  // The cast comes before the minus because count is unsigned: 5 must become -5, not wrap to a
  // huge forward distance.
  distance.QuadPart = -static_cast<LONGLONG>(count);
  if (!::SetFilePointerEx(ToNative(handle), distance, nullptr, FILE_CURRENT)) {
    last_error = ::GetLastError();
    return false;
  }
  return true;
}

}  // namespace console
