// The least a program run once per word can do: one read of standard input
// and one write of what it got. The per-run benchmark's floor.
#include <unistd.h>

int main(void) {
  char buffer[128];
  const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
  if (got < 0) return 1;
  return write(STDOUT_FILENO, buffer, (size_t)got) == got ? 0 : 1;
}
