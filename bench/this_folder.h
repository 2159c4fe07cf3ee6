// The folder of the running program, where the benchmarks find the programs
// built beside them by default.
#pragma once

#include <libgen.h>
#include <string.h>
#include <unistd.h>

// Fills `folder` (of `size` bytes) and returns 0, or returns -1 with errno
// set.
static inline int ThisProgramsFolder(char* folder, size_t size) {
  const ssize_t n = readlink("/proc/self/exe", folder, size - 1);
  if (n < 0) return -1;
  folder[n] = '\0';
  const char* parent = dirname(folder);
  memmove(folder, parent, strlen(parent) + 1);
  return 0;
}
