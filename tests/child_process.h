#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tests/seccomp_fault.h"

// Programs built with AddressSanitizer cannot start under a lowered
// address-space limit.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Programs built with coverage counters open files and take heap memory of
// their own, as they start and as they write the counts at exit.
#if defined(CHILD_COUNTS_COVERAGE)
inline constexpr bool kCoverageCounters = true;
#else
inline constexpr bool kCoverageCounters = false;
#endif

// The programs under test are a Windows build's, run under wine: the
// build's WORDCHECK_TEST_WINDOWS_PROGRAMS names their folder.
#if defined(CHILD_WINDOWS_PROGRAMS)
inline constexpr bool kWindowsPrograms = true;
#else
inline constexpr bool kWindowsPrograms = false;
#endif
// The programs under test are 32-bit ones: this build's on a 32-bit system,
// or a Windows build's for i686.
#if defined(CHILD_WINDOWS_PROGRAMS_32BIT)
inline constexpr bool kPrograms32Bit = true;
#else
inline constexpr bool kPrograms32Bit = sizeof(void*) == 4;
#endif
// Why cases on closed standard descriptors cannot run there.
inline constexpr const char* kClosedUnderWine =
    "wine opens files of its own on closed descriptors 0-2";

// The programs under test are another architecture's, run under qemu-user.
#if defined(CHILD_EMULATED)
inline constexpr bool kEmulated = true;
#else
inline constexpr bool kEmulated = false;
#endif
// Why cases that limit the address space cannot run there.
inline constexpr const char* kLimitUnderEmulator =
    "qemu-user does not apply an address-space limit to the program it runs";

// The ways a child's standard stream can be set up, one of which each
// stream takes.
// A pipe of the helper's own that carries the setup's `input`.
struct FedPipe {
  bool nonblocking = false;  // its reading end is O_NONBLOCK
  bool kept_open = false;    // open until the child ends, not closed once `input` is in
};
// A pipe of the helper's own that collects what the child writes.
struct Piped {};
// A pipe whose reading end is gone before the child starts.
struct PipedWithoutReader {};
// A descriptor of the test's, which it keeps open while the child runs.
struct Given {
  int fd;
};
// No descriptor at all.
struct Closed {};

// Runs a program as a child process with its standard streams set up as a
// test asks, and collects what it wrote and how it ended.
struct ChildSetup {
  // argv[0] is the program's path. The build may name a launcher (an
  // emulator, or wine for Windows programs) that is started with these
  // after its own arguments.
  std::vector<std::string> argv;
  // The file to run, when it is not argv[0]. Under a launcher, which gives
  // the program an argv[0] of its own, it takes argv[0]'s place.
  std::string program;

  // Standard input: by default a pipe that carries `input` and is then
  // closed.
  std::string input;
  std::variant<FedPipe, Given, Closed> input_is;
  // Standard output: a pipe by default.
  std::variant<Piped, PipedWithoutReader, Given, Closed> output_is;
  // Standard error: a pipe, or with `close_error` none.
  bool close_error = false;

  // The child starts with SIGPIPE ignored, as a parent that ignores it
  // leaves it to its children; at its default otherwise.
  bool sigpipe_ignored = false;
  std::uint64_t address_space_limit = 0;  // RLIMIT_AS in bytes; 0 leaves it
  // System calls that fail, by a filter installed before the program runs
  // (tests/seccomp_fault.h; see WhyNoCallFaults for where it cannot).
  std::vector<CallFault> failed_calls;
};

struct ChildResult {
  std::string out;
  std::string err;
  int exit_code = -1;  // -1 unless the child exited
  int signal = 0;      // the signal that ended it, if any
  bool timed_out = false;
};

// A run that has not ended within its limit hangs: its whole process group
// is killed (a program started by a launcher or a tracer goes with it) and
// its result says it timed out. The limit follows the work the run is given:
// the bytes of `input`, of a regular file given as input from its offset on,
// and of each StartedChild::Write, at the build's figures for the slowest
// machine that runs the tests (tests/CMakeLists.txt).
ChildResult RunChild(const ChildSetup& setup);

// A child started as `setup` says, for a test that acts while it runs; it
// is killed if it is still running when the object goes.
class StartedChild {
 public:
  explicit StartedChild(const ChildSetup& setup);
  ~StartedChild();
  StartedChild(const StartedChild&) = delete;
  StartedChild& operator=(const StartedChild&) = delete;
  pid_t pid() const { return pid_; }

  // Writes all of `bytes` into the input pipe, waiting for room as needed.
  void Write(const std::string& bytes);
  // Waits until the child waits for its input: blocked in read on it, or
  // asleep in poll on it for input (POLLIN). False when it ended first or
  // the timeout came.
  bool WaitUntilWaitingForInput();
  // The same for room to write to the file that descriptor `fd` of the
  // test's names (POLLOUT): the child's output, say, a full pipe.
  bool WaitUntilWaitingFor(int fd);
  // The size that the read the child was last found waiting in asks for;
  // 0 when it was found in poll.
  std::size_t waited_read_size() const { return waited_read_size_; }
  // Whether the child has not ended yet.
  bool Running() { return !Exited(); }
  // Writes the setup's `input`, closes the pipe unless it is kept open, and
  // collects what the child writes until it ends.
  ChildResult Finish();

 private:
  bool Exited();
  bool WaitUntilWaitingOn(const std::string& name, short events);

  ChildSetup setup_;
  std::string input_name_;  // what /proc shows for the child's input
  std::size_t waited_read_size_ = 0;
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int error_ = -1;
  std::uint64_t work_ = 0;  // the bytes of input the run is given
  long long started_ = 0;
  long long deadline_ = 0;
  int status_ = 0;
  bool exited_ = false;
};

// The folder for scratch files: $TMPDIR, or /tmp.
std::string TempFolder();

// A scratch folder named after `what`, removed with what it holds when it
// goes out of scope.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& what);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A scratch file holding `bytes`, removed when it goes out of scope.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A pipe for a program's standard output that is full and whose writing
// end is non-blocking, so that a write to it fails with EAGAIN until the
// test makes room; both ends close with the object.
class FullPipe {
 public:
  FullPipe();
  ~FullPipe();
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;
  int writer() const { return writer_; }
  // Reads back the bytes that filled it, which makes room for all of them.
  void Drain();
  // Closes the test's writing end and reads what was written after the
  // filling, until the end: call it once the program has ended.
  std::string Rest();

 private:
  int reader_ = -1;
  int writer_ = -1;
  std::size_t filled_ = 0;
};

// A descriptor of the test's own, closed with the object.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept;
  int fd() const { return fd_; }
  // Closes the descriptor held and takes `fd` in its place.
  void Reset(int fd = -1);

 private:
  int fd_;
};

// The reading end of a pipe that already holds all of `bytes` and has no
// writer left, so that every read returns what the reader asks for until
// the end of input.
Descriptor FilledPipe(const std::string& bytes);
// `path` opened with `flags`, read-only by default.
Descriptor OpenFile(const std::string& path, int flags = 0);
// A file in memory sealed against writes: each write to it fails with EPERM.
Descriptor SealedFile();
