#include "bytes/byte_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Asks for large pages under a big block: a long word then costs a few
// hundred page faults instead of one per 4 KiB.
void PreferLargePages([[maybe_unused]] char* data, [[maybe_unused]] std::size_t capacity) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  constexpr std::uintptr_t kPage = 4096;
  if (capacity < 4 * kLargePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = begin & ~(kPage - 1);
  const std::uintptr_t last = (begin + capacity + kPage - 1) & ~(kPage - 1);
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace

bool Reserve(ByteBuffer& buffer, std::size_t extra) {
  if (buffer.capacity - buffer.size >= extra) return true;
  if (extra > static_cast<std::size_t>(-1) / 2 - buffer.size) return false;
  std::size_t capacity = buffer.capacity < 256 ? 256 : buffer.capacity;
  while (capacity - buffer.size < extra) capacity *= 2;
  void* grown = std::realloc(buffer.data, capacity);
  if (grown == nullptr) return false;
  buffer.data = static_cast<char*>(grown);
  buffer.capacity = capacity;
  PreferLargePages(buffer.data, capacity);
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
