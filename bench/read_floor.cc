// The least work a program reading its whole input can do: reads of a fixed
// size into a buffer that grows by realloc, then, when asked, one plain
// loop of the rule over the bytes as a terminated word; or, with `drop`,
// reads into one block that keeps nothing, the least a filter does.
//
//   read_floor READ_SIZE [scan|drop] < input

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long PlainTerminatedScan(const unsigned char* s) {
  if (s[0] == 0) return 0;
  if (s[1] == 0) return s[0] == 'K' ? 1 : 0;
  for (long i = 1; s[i] != 0; ++i) {
    if (s[i] == s[i - 1] || (s[i] != 'K' && s[i - 1] == 'A') ||
        (i >= 2 && s[i] != 'K' && s[i - 1] != 'K' && s[i - 2] != 'K')) {
      return i + 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const auto read_size = static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10));
  const bool scan = argc > 2 && std::strcmp(argv[2], "scan") == 0;
  if (argc > 2 && std::strcmp(argv[2], "drop") == 0) {
    char* block = static_cast<char*>(std::malloc(read_size));
    if (block == nullptr) return 1;
    std::size_t total = 0;
    for (;;) {
      const ssize_t got = read(STDIN_FILENO, block, read_size);
      if (got < 0) return 1;
      if (got == 0) break;
      total += static_cast<std::size_t>(got);
    }
    std::printf("%zu\n", total);
    std::free(block);
    return 0;
  }
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  for (;;) {
    if (capacity - size < read_size + 1) {
      capacity = capacity < 256 ? 256 : capacity;
      while (capacity - size < read_size + 1) capacity *= 2;
      data = static_cast<char*>(std::realloc(data, capacity));
      if (data == nullptr) return 1;
    }
    const ssize_t got = read(STDIN_FILENO, data + size, read_size);
    if (got < 0) return 1;
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  data[size] = '\0';
  const long position = scan ? PlainTerminatedScan(reinterpret_cast<unsigned char*>(data)) : 0;
  std::printf("%zu %ld\n", size, position);
  std::free(data);
  return 0;
}
