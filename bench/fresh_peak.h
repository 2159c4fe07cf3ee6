// A forked child's peak resident memory reset to what it holds now, so that
// after an exec it counts the new program's memory and the few pages the
// child copied, not its parent's memory.
#pragma once

#include <fcntl.h>
#include <unistd.h>

// 0, or -1 when the peak could be read but not reset; a system without
// /proc/self/clear_refs keeps the peak as it is.
static inline int ResetPeakMemory(void) {
  // Writing 5 sets the peak to what is resident now.
  const int clear_refs = open("/proc/self/clear_refs", O_WRONLY);
  if (clear_refs < 0) return 0;
  const int wrote = write(clear_refs, "5", 1) == 1;
  close(clear_refs);
  return wrote ? 0 : -1;
}
