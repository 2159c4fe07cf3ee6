#pragma once

#include <cstddef>

// A growing run of bytes. Growth goes through realloc, which moves large
// blocks by remapping pages rather than copying them, so holding a word of
// any size costs about its own size in memory.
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
