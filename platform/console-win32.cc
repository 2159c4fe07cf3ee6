#include "platform/console.h"

#include <cerrno>
#include <io.h>
#include <windows.h>

#include <algorithm>

namespace console {
namespace {

// The largest single request to ReadFile, WriteFile, _read and _write.
constexpr std::size_t kMaxRequest = 1u << 30;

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

unsigned RequestSize(std::size_t size) {
  return static_cast<unsigned>(std::min(size, kMaxRequest));
}

bool WriteAllText(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // Counts bytes taken from `data`, before LF becomes CR LF.
    const int n = _write(fd, p, RequestSize(size));
    if (n <= 0) {
      if (n == 0) errno = EIO;  // a write that took nothing says no why
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Where the last ReadTextInput started in a disk file, and what it returned.
__int64 text_read_start = -1;
std::size_t text_read_size = 0;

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

FileType GetFileType(Handle handle) {
  switch (::GetFileType(ToNative(handle))) {
    case FILE_TYPE_DISK: return FileType::kDisk;
    case FILE_TYPE_CHAR: return FileType::kChar;
    case FILE_TYPE_PIPE: return FileType::kPipe;
    default: return FileType::kUnknown;
  }
}

bool ReadFile(Handle handle, void* buffer, std::size_t size,
              std::size_t* bytes_read) {
  DWORD got = 0;
  const bool ok = ::ReadFile(ToNative(handle), buffer, RequestSize(size), &got, nullptr);
  *bytes_read = ok ? got : 0;
  if (!ok) last_error = ::GetLastError();
  return ok;
}

bool WriteFile(Handle handle, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD put = 0;
    if (!::WriteFile(ToNative(handle), p, RequestSize(size), &put, nullptr)) {
      last_error = ::GetLastError();
      return false;
    }
    if (put == 0) {
      last_error = ERROR_WRITE_FAULT;
      return false;
    }
    p += put;
    size -= put;
  }
  return true;
}

std::uint32_t GetLastError() { return last_error; }

std::size_t GetModuleFileNameA(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  const DWORD room = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
  const DWORD n = ::GetModuleFileNameA(nullptr, buffer, room);
  // A cut name may come back without its NUL.
  const std::size_t length = std::min<std::size_t>(n, size - 1);
  buffer[length] = '\0';
  return length;
}

const char* BaseName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  return name;
}

void CharToOemA(const char* from, char* to) { ::CharToOemA(from, to); }

void ReleaseStdInput() {}

std::ptrdiff_t ReadTextInput(void* buffer, std::size_t size) {
  text_read_start = ::GetFileType(ToNative(_get_osfhandle(0))) == FILE_TYPE_DISK
                        ? _lseeki64(0, 0, SEEK_CUR)
                        : -1;
  const int n = _read(0, buffer, RequestSize(size));
  text_read_size = n > 0 ? static_cast<std::size_t>(n) : 0;
  return n;
}

void UnreadTextInput(std::size_t count) {
  // Text mode turns CR LF into LF, so the bytes handed out do not tell how
  // far to seek back: the last read is made again, up to what was kept.
  if (count == 0 || count > text_read_size || text_read_start < 0) return;
  if (_lseeki64(0, text_read_start, SEEK_SET) < 0) return;
  std::size_t keep = text_read_size - count;
  char scratch[4096];
  while (keep > 0) {
    const int n = _read(0, scratch, RequestSize(std::min(keep, sizeof scratch)));
    if (n <= 0) break;
    keep -= static_cast<std::size_t>(n);
  }
}

bool WriteTextOutput(const void* data, std::size_t size) {
  return WriteAllText(1, data, size);
}

bool WriteTextError(const void* data, std::size_t size) {
  return WriteAllText(2, data, size);
}

}  // namespace console
