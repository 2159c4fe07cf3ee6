#include "platform/std_input.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_io.h"

namespace std_input {

Kind Probe(Handle input) {
  const auto fd = static_cast<int>(input);
  if (lseek(fd, 0, SEEK_CUR) >= 0) return Kind::kMovable;
  if (errno != ESPIPE) return Kind::kUntold;
  struct stat st;
  if (posix_io::StatOf(fd, &st) == 0 && S_ISFIFO(st.st_mode)) return Kind::kPipe;
  return Kind::kStream;
}

void WidenPipe(Handle input) {
#if defined(F_SETPIPE_SZ)
  // Two of a writer's usual 128 KiB writes, within the size that every
  // user may set.
  constexpr int kWidePipe = 256 * 1024;
  fcntl(static_cast<int>(input), F_SETPIPE_SZ, kWidePipe);
#else
  static_cast<void>(input);
#endif
}

#if defined(__linux__)
namespace {

// tee(2) copies what the input pipe holds into this private pipe without
// taking it, and the copy is then read from there. Made at the first look,
// not at the start: only an input that is a pipe is looked into, and a run
// on a file or a terminal must not pay for the pipe.
struct PipeLook {
  bool tried = false;
  int read_end = -1;  // -1: no look
  int write_end = -1;
};
PipeLook look;

void StopLooking() {
  close(look.read_end);
  close(look.write_end);
  look.read_end = look.write_end = -1;
}

}  // namespace

std::size_t Peek(Handle input, void* buffer, std::size_t size) {
  const auto fd = static_cast<int>(input);
  if (!look.tried) {
    look.tried = true;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      look.read_end = ends[0];
      look.write_end = ends[1];
      // A closed standard output or error lent the pipe its number, which
      // must stay theirs: no look then.
      if (ends[0] <= STDERR_FILENO || ends[1] <= STDERR_FILENO) StopLooking();
    }
  }
  if (look.read_end < 0) return 0;
  ssize_t n = tee(fd, look.write_end, size, SPLICE_F_NONBLOCK);
  if (n < 0 && errno == EAGAIN) {
    // Nothing there yet: wait as a read would. A failed wait is the read's
    // to report, since it fails the same way.
    posix_io::SystemCalls calls;
    if (!posix_io::WaitFor(calls, fd, POLLIN)) return 0;
    n = tee(fd, look.write_end, size, SPLICE_F_NONBLOCK);
  }
  if (n <= 0) {
    // Not now (taken by another reader, or interrupted), or not at all.
    if (n < 0 && errno != EAGAIN && errno != EINTR) StopLooking();
    return 0;
  }
  // The copy is read as all but its last byte, then that byte. A pipe in
  // packet mode (its writer asked for O_DIRECT, whichever end) keeps its
  // writes apart: a read stops at the end of one and drops the rest of a
  // longer one, so a short first read or a missing last byte tells it.
  // Such a pipe is read 128 bytes at a time, as it comes.
  const auto copied = static_cast<std::size_t>(n);
  char* const into = static_cast<char*>(buffer);
  if (read(look.read_end, into, copied - 1) != n - 1 ||
      read(look.read_end, into + copied - 1, 1) != 1) {
    StopLooking();
    return 0;
  }
  return copied;
}
#else
std::size_t Peek(Handle, void*, std::size_t) { return 0; }
#endif

}  // namespace std_input
