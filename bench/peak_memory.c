// Runs a program with this one's standard streams and tells its peak
// resident memory, which a child started from a larger process (a Python
// script) cannot tell itself: its peak would count that process's memory.
// This one is static and small, and its child resets its peak before the
// exec, so that it counts only the program's own.
//
//   peak_memory PROGRAM [ARGUMENT...]
//
// Ends with the program's exit status, after writing "peak KiB N" on
// standard error.

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/fresh_peak.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const pid_t pid = fork();
  if (pid < 0) return 126;
  if (pid == 0) {
    if (ResetPeakMemory() != 0) _exit(126);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) return 126;
  fprintf(stderr, "peak KiB %ld\n", usage.ru_maxrss);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
