#pragma once

// Standard input, output and error as the C runtime's text streams, which
// wordcheck runs on. Each platform has one implementation file:
// text_streams-posix.cc and text_streams-win32.cc.

#include <cstddef>
#include <cstdint>

namespace text_streams {

// The system's handle beneath standard input's text stream, for
// std_input's Probe: its descriptor on POSIX, its HANDLE on Windows.
std::intptr_t InputHandle();

// One read of at most `size` bytes of standard input; 0 at the end of input,
// -1 with errno set on failure. Waits for data on a non-blocking input.
std::ptrdiff_t ReadTextInput(void* buffer, std::size_t size);
// Gives back the last `count` bytes of the last read, on an input whose
// offset can be moved (std_input.h); false, with errno set, when the offset
// could not be moved back.
bool UnreadTextInput(std::size_t count);
// Writes all bytes; false with errno set on failure, EPIPE on every
// platform where the reader of a pipe has gone.
bool WriteTextOutput(const void* data, std::size_t size);
bool WriteTextError(const void* data, std::size_t size);

}  // namespace text_streams
