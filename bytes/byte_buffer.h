#pragma once

#include <cstddef>

// A growing run of bytes; growth doubles the capacity through realloc. The
// GNU C library moves a large block by remapping its pages rather than
// copying them, so there holding a word costs about its own size in memory;
// a C library that copies holds the old block beside the new while it moves.
struct ByteBuffer {
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

// Makes room for at least `extra` bytes past `size`; false when memory runs
// out, with the buffer unchanged.
bool Reserve(ByteBuffer& buffer, std::size_t extra);
bool Append(ByteBuffer& buffer, const char* bytes, std::size_t count);
void Release(ByteBuffer& buffer);
