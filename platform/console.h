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
enum class FileType { kUnknown, kDisk, kChar, kPipe };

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
FileType GetFileType(Handle handle);

// One read of at most `size` bytes; success with *bytes_read == 0 is the end
// of input. Waits for data when the handle is non-blocking.
bool ReadFile(Handle handle, void* buffer, std::size_t size, std::size_t* bytes_read);
// Writes all `size` bytes or fails.
bool WriteFile(Handle handle, const void* data, std::size_t size);
// The error number of the last failed call of this layer.
std::uint32_t GetLastError();

// Full path of the running program, NUL-terminated, cut to fit `size`.
// Returns its length (0 when unknown).
std::size_t GetModuleFileNameA(char* buffer, std::size_t size);
// The file name at the end of `path`, without its folder.
const char* BaseName(const char* path);
// Converts NUL-terminated text from the ANSI to the OEM code page; `to` may
// equal `from` and must hold as many bytes.
void CharToOemA(const char* from, char* to);

// Copies up to `size` bytes of what standard input holds without taking
// them, once some have arrived; 0 where it cannot look (only a pipe can be
// looked into, and not on every platform). What it shows is only advice:
// another reader may take those bytes first.
std::size_t PeekStdInput(void* buffer, std::size_t size);

// Puts back what the layer read ahead of the caller on a seekable standard
// input, so that the input is left where the caller's reads would have left
// it. Called once the caller reads no more, before it writes anything;
// false, with the error number set, when the input could not be moved back.
bool ReleaseStdInput();

}  // namespace console
