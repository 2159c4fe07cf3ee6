#pragma once

// The console's handle-level services, which linecheck runs on. Each
// platform has one implementation file: console-posix.cc here,
// console-win32.cc for the console platform itself.

#include <cstddef>
#include <cstdint>

namespace console {

using Handle = std::intptr_t;
inline constexpr Handle kInvalidHandle = -1;

enum class StdHandle { kInput, kOutput, kError };

// Error numbers as GetLastError reports them.
inline constexpr std::uint32_t kErrorInvalidFunction = 1;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorTooManyOpenFiles = 4;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorBrokenPipe = 109;
inline constexpr std::uint32_t kErrorDiskFull = 112;
inline constexpr std::uint32_t kErrorNoData = 232;
inline constexpr std::uint32_t kErrorIoDevice = 1117;

// kInvalidHandle when the stream is not open.
Handle GetStdHandle(StdHandle which);
// Whether the system can tell what kind of file the handle is: false where
// GetFileType says FILE_TYPE_UNKNOWN.
bool FileTypeIsKnown(Handle handle);

// Lets a write to a pipe whose reader has gone fail, to be reported, where
// POSIX's SIGPIPE would end the program; called where the program starts.
// Windows has no such signal: there it does nothing.
void IgnoreBrokenPipeSignal();

// One read of at most `size` bytes; success with *bytes_read == 0 is the end
// of input. Waits for data when the handle is non-blocking.
bool ReadFile(Handle handle, void* buffer, std::size_t size, std::size_t* bytes_read);
// Writes all `size` bytes or fails.
bool WriteFile(Handle handle, const void* data, std::size_t size);
// The platform's line end in text, as its C runtime's text streams write a
// line feed: LF on POSIX, CR LF on Windows.
const char* TextLineEnd();
// The error number of the last failed call of this layer.
std::uint32_t GetLastError();
// The C library's errno value for that failure, for a message in the C
// library's words (strerror): on POSIX the call's own, on Windows the C
// runtime's for GetLastError's number, and EPIPE for a pipe whose other
// end has gone, as on POSIX.
int ErrnoOfLastError();

// Full path of the running program, NUL-terminated, cut to fit `size`.
// Returns its length; 0, with an empty buffer, when the system cannot tell.
std::size_t GetModuleFileNameA(char* buffer, std::size_t size);
// The file name at the end of `path`, without its folder.
const char* BaseName(const char* path);
// Converts NUL-terminated text from the ANSI to the OEM code page; `to` may
// equal `from` and must hold as many bytes.
void CharToOemA(const char* from, char* to);

// Moves the file pointer of a file back over the last `count` bytes read
// from it; false, with the error number set, when it could not be moved.
bool MoveFilePointerBack(Handle handle, std::size_t count);

}  // namespace console
