/*
 * Append gets its room through Reserve, and Release frees the block and leaves an empty buffer
 * that can grow again.
 */
#include "bytes/byte_buffer.h"

#include <cstdlib>
#include <cstring>

bool Reserve(ByteBuffer& buffer, std::size_t extra) {
  if (buffer.capacity - buffer.size >= extra) return true;
  // Keeps the total within half of size_t's range, so the doubling below cannot wrap to zero.
  if (extra > static_cast<std::size_t>(-1) / 2 - buffer.size) return false;
  std::size_t capacity = buffer.capacity < 256 ? 256 : buffer.capacity;
  while (capacity - buffer.size < extra) capacity *= 2;
  // Held apart until checked, since a failed realloc leaves the old block allocated.
  void* grown = std::realloc(buffer.data, capacity);
  if (grown == nullptr) return false;
  buffer.data = static_cast<char*>(grown);
  buffer.capacity = capacity;
  return true;
}

bool Append(ByteBuffer& buffer, const char* bytes, std::size_t count) {
  if (!Reserve(buffer, count)) return false;
  if (count > 0) std::memcpy(buffer.data + buffer.size, bytes, count);
  buffer.size += count;
  return true;
}

void Release(ByteBuffer& buffer) {
  std::free(buffer.data);
  buffer = ByteBuffer{};
}
