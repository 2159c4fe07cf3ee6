#include "tests/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <utility>

// The command, with its arguments, that starts the programs: an emulator's
// or wine's, each argument a string followed by a comma.
#ifndef CHILD_LAUNCHER
#define CHILD_LAUNCHER
#endif

namespace {

constexpr const char* kLauncher[] = {CHILD_LAUNCHER nullptr};

long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void MakePipe(int fds[2]) { Check(pipe2(fds, O_CLOEXEC) == 0, "pipe2"); }

void SetNonblocking(int fd) {
  Check(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0, "fcntl");
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// In the child: make `from` descriptor `to`, or close `to` when `from` < 0.
void Place(int from, int to) {
  if (from < 0) {
    close(to);
  } else if (from == to) {
    fcntl(to, F_SETFD, 0);
  } else {
    dup2(from, to);
  }
}

std::string LinkOf(const std::string& path) {
  char target[256];
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
}

// What `path` holds from `offset` on, up to `size` bytes; empty when it
// cannot be read, as when its process has just ended.
std::string ReadAll(const std::string& path, off_t offset = 0, std::size_t size = 4096) {
  std::string bytes(size, '\0');
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t n = fd >= 0 ? pread(fd, bytes.data(), size, offset) : -1;
  if (fd >= 0) close(fd);
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

enum class Wait { kInRead, kInPoll };

// The number that /proc/PID/syscall shows for a child of ours that waits in
// read, or in poll, on a pipe: this ABI's number (SYS_read), except under
// qemu-user, where /proc shows the host's.
long NumberWhileWaiting(Wait wait) {
  const bool polling = wait == Wait::kInPoll;
  int fds[2];
  Check(pipe2(fds, O_CLOEXEC) == 0, "pipe2");
  const pid_t pid = fork();
  Check(pid >= 0, "fork");
  if (pid == 0) {
    pollfd wanted{fds[0], POLLIN, 0};
    char byte;
    const bool ok = polling ? poll(&wanted, 1, -1) == 1 : read(fds[0], &byte, 1) == 1;
    _exit(ok ? 0 : 1);
  }
  // Read's first argument is the pipe, poll's second the count of one.
  std::ostringstream argument;
  argument << std::hex << std::showbase << (polling ? 1 : fds[0]);
  long number = -1;
  for (const long long give_up = NowMs() + 10000; number < 0 && NowMs() < give_up;) {
    std::istringstream call(ReadAll("/proc/" + std::to_string(pid) + "/syscall"));
    long seen = -1;
    std::string args[2];
    if (call >> seen >> args[0] >> args[1] && args[polling ? 1 : 0] == argument.str()) {
      number = seen;
    }
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  Check(write(fds[1], "x", 1) == 1, "write");
  close(fds[0]);
  close(fds[1]);
  waitpid(pid, nullptr, 0);
  Check(number >= 0, "finding what /proc shows for a waiting read or poll");
  return number;
}

// A run's limit for `bytes` of input, at the build's figures.
long long TimeLimitMs(std::uint64_t bytes) {
  return CHILD_START_SECONDS * 1000LL +
         static_cast<long long>(bytes * CHILD_SECONDS_PER_GIB * 1000 >> 30);
}

// The bytes a reader of `fd` has left: a regular file's from its offset on,
// and none of any other file.
std::uint64_t BytesLeftIn(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  const off_t offset = lseek(fd, 0, SEEK_CUR);
  return offset >= 0 && status.st_size > offset
             ? static_cast<std::uint64_t>(status.st_size - offset)
             : 0;
}

// Whether process `pid` is a 32-bit x86 one beside this 64-bit x86 test, as
// 32-bit wine's are: its calls have the i386 numbers, and /proc shows those.
bool RunsI386Calls(pid_t pid) {
#if defined(__x86_64__)
  // The fifth byte of an ELF file is its class, 1 for 32-bit.
  return ReadAll("/proc/" + std::to_string(pid) + "/exe", 4, 1) == "\x01";
#else
  (void)pid;
  return false;
#endif
}

// Whether thread `task` of process `pid` sits in a call that waits for the
// file that `name` names: read on a descriptor of it, whose size it then
// stores in `read_size`, or poll on one descriptor, which is that file's,
// for `events` alone (POLLIN or POLLOUT), when the memory it points to can
// be read. A poll for the other event may sleep where it should not, or
// never sleep at all (a socket is always ready for writing).
bool WaitsFor(const std::string& task, pid_t pid, const std::string& name, short events,
              std::size_t& read_size) {
  static const long kRead = NumberWhileWaiting(Wait::kInRead);
  static const long kPoll = NumberWhileWaiting(Wait::kInPoll);
  // Asleep (state "S") at a look between two reads of its call that agree:
  // /proc shows the call also while a tracer holds the task ("t"), and one
  // read after the look may find it held already in its next call.
  const std::string shown = ReadAll(task + "/syscall");
  const std::string stat = ReadAll(task + "/stat");
  const std::size_t state = stat.rfind(") ");
  if (state == std::string::npos || stat.compare(state + 2, 1, "S") != 0 ||
      ReadAll(task + "/syscall") != shown) {
    return false;
  }
  const bool i386 = RunsI386Calls(pid);
  std::istringstream call(shown);
  long number = -1;
  unsigned long long args[3] = {0, 0, 0};
  if (!(call >> number >> std::hex >> args[0] >> args[1] >> args[2])) return false;
  const auto named = [&](unsigned long long fd) {
    return LinkOf("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)) == name;
  };
  // 3 and 168 are the i386 numbers of read and poll (asm/unistd_32.h).
  if (number == (i386 ? 3 : kRead) && named(args[0])) {
    read_size = static_cast<std::size_t>(args[2]);
    return true;
  }
  read_size = 0;
  if (number != (i386 ? 168 : kPoll) || args[1] != 1) return false;
  const std::string memory =
      ReadAll("/proc/" + std::to_string(pid) + "/mem", static_cast<off_t>(args[0]), sizeof(pollfd));
  if (memory.size() != sizeof(pollfd)) return true;
  pollfd wanted;
  std::memcpy(&wanted, memory.data(), sizeof wanted);
  const auto fd = static_cast<std::uint32_t>(wanted.fd);
  const auto asked = static_cast<std::uint16_t>(wanted.events);
  const auto asks = [events](std::uint16_t bits) { return (bits & (POLLIN | POLLOUT)) == events; };
  // Under qemu-user the array is the emulator's own copy, in the host's
  // byte order, which is not a big-endian guest's.
  return (named(fd) && asks(asked)) ||
         (kEmulated && named(__builtin_bswap32(fd)) && asks(__builtin_bswap16(asked)));
}

// Whether a thread of a process in `group` waits for `name`: a launcher's
// program may be its child.
bool AnyWaitsFor(pid_t group, const std::string& name, short events, std::size_t& read_size) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  for (const fs::directory_entry& process : fs::directory_iterator("/proc", ignored)) {
    const std::string pid = process.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadAll(process.path() / "stat");
    std::istringstream fields(stat.substr(std::min(stat.rfind(')') + 1, stat.size())));
    std::string state;
    pid_t parent = 0;
    pid_t process_group = 0;
    if (!(fields >> state >> parent >> process_group) || process_group != group) continue;
    for (const fs::directory_entry& task :
         fs::directory_iterator(process.path() / "task", ignored)) {
      if (WaitsFor(task.path(), std::stoi(pid), name, events, read_size)) return true;
    }
  }
  return false;
}

}  // namespace

// wine now and then ends a run before the program has done anything, with
// status 1 and not a byte on either stream, more often on a busy machine.
// Such a run is tried once more where its input can be given again (fed by
// the test, or a file of the test's put back at its offset); a run that
// ends so by design ends so again.
ChildResult RunChild(const ChildSetup& setup) {
  const Given* const given = std::get_if<Given>(&setup.input_is);
  const off_t offset = given != nullptr ? lseek(given->fd, 0, SEEK_CUR) : 0;
  ChildResult result = StartedChild(setup).Finish();
  const bool both_streams_piped =
      std::holds_alternative<Piped>(setup.output_is) && !setup.close_error;
  const bool ended_unseen = result.exit_code == 1 && result.out.empty() && result.err.empty();
  if (kWindowsPrograms && both_streams_piped && ended_unseen && offset >= 0 &&
      (given == nullptr || lseek(given->fd, offset, SEEK_SET) == offset)) {
    std::fprintf(stderr, "wine ended the run with status 1 and no output: it is tried once more\n");
    result = StartedChild(setup).Finish();
  }
  return result;
}

StartedChild::StartedChild(const ChildSetup& setup) : setup_(setup) {
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  const FedPipe* const fed = std::get_if<FedPipe>(&setup.input_is);
  const bool output_piped = !std::holds_alternative<Given>(setup.output_is) &&
                            !std::holds_alternative<Closed>(setup.output_is);
  if (fed != nullptr) MakePipe(in_pipe);
  if (output_piped) MakePipe(out_pipe);
  if (!setup.close_error) MakePipe(err_pipe);
  if (std::holds_alternative<PipedWithoutReader>(setup.output_is)) CloseIfOpen(out_pipe[0]);
  if (fed != nullptr && fed->nonblocking) SetNonblocking(in_pipe[0]);

  // The descriptor each stream gets in the child: -1 for none.
  const auto given = [](const auto& choice, int piped) {
    if (const Given* it = std::get_if<Given>(&choice)) return it->fd;
    return std::holds_alternative<Closed>(choice) ? -1 : piped;
  };
  const int child_in = given(setup.input_is, in_pipe[0]);
  const int child_out = given(setup.output_is, out_pipe[1]);
  const int child_err = err_pipe[1];
  if (child_in >= 0) input_name_ = LinkOf("/proc/self/fd/" + std::to_string(child_in));

  std::vector<char*> argv;
  for (const char* const* arg = kLauncher; *arg != nullptr; ++arg) {
    argv.push_back(const_cast<char*>(*arg));
  }
  const bool launched = !argv.empty();
  for (const std::string& arg : setup.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  if (launched && !setup.program.empty()) {
    argv[argv.size() - setup.argv.size()] = const_cast<char*>(setup.program.c_str());
  }
  argv.push_back(nullptr);
  const char* const file = launched || setup.program.empty() ? argv[0] : setup.program.c_str();
  const std::vector<sock_filter> filter = FilterFor(setup.failed_calls);

  pid_ = fork();
  Check(pid_ >= 0, "fork");
  if (pid_ == 0) {
    // Descriptors 0-2 may be among the sources; move the sources out of the
    // way first so that placing one cannot clobber another.
    const int in = child_in >= 0 ? fcntl(child_in, F_DUPFD_CLOEXEC, 10) : -1;
    const int out = child_out >= 0 ? fcntl(child_out, F_DUPFD_CLOEXEC, 10) : -1;
    const int err = child_err >= 0 ? fcntl(child_err, F_DUPFD_CLOEXEC, 10) : -1;
    Place(in, 0);
    Place(out, 1);
    Place(err, 2);
    signal(SIGPIPE, setup.sigpipe_ignored ? SIG_IGN : SIG_DFL);
    setpgid(0, 0);
    if (setup.address_space_limit != 0) {
      const rlimit limit{setup.address_space_limit, setup.address_space_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (!filter.empty() && !InstallFilter(filter)) {
      constexpr char kNoFilter[] = "the seccomp filter could not be installed\n";
      [[maybe_unused]] const ssize_t ignored = write(2, kNoFilter, sizeof kNoFilter - 1);
      _exit(127);
    }
    execv(file, argv.data());
    _exit(127);
  }
  // Also here, so that no signal to the group can come before the child's own call.
  setpgid(pid_, pid_);

  CloseIfOpen(in_pipe[0]);
  CloseIfOpen(out_pipe[1]);
  CloseIfOpen(err_pipe[1]);
  input_ = in_pipe[1];
  output_ = out_pipe[0];
  error_ = err_pipe[0];
  if (input_ >= 0) SetNonblocking(input_);
  const Given* const given_input = std::get_if<Given>(&setup.input_is);
  work_ = setup.input.size() + (given_input != nullptr ? BytesLeftIn(given_input->fd) : 0);
  started_ = NowMs();
  deadline_ = started_ + TimeLimitMs(work_);
  signal(SIGPIPE, SIG_IGN);
}

StartedChild::~StartedChild() {
  if (!exited_) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  CloseIfOpen(input_);
  CloseIfOpen(output_);
  CloseIfOpen(error_);
}

bool StartedChild::Exited() {
  if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
  return exited_;
}

void StartedChild::Write(const std::string& bytes) {
  work_ += bytes.size();
  deadline_ = started_ + TimeLimitMs(work_);
  std::size_t done = 0;
  while (done < bytes.size() && input_ >= 0 && NowMs() < deadline_) {
    const ssize_t n = write(input_, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    if (n < 0 && errno != EAGAIN) break;
    if (n < 0) {
      pollfd room{input_, POLLOUT, 0};
      poll(&room, 1, 10);
    }
  }
  Check(done == bytes.size(), "writing the child's input");
}

bool StartedChild::WaitUntilWaitingForInput() {
  Check(!input_name_.empty(), "the child has no input to wait for");
  return WaitUntilWaitingOn(input_name_, POLLIN);
}

bool StartedChild::WaitUntilWaitingFor(int fd) {
  return WaitUntilWaitingOn(LinkOf("/proc/self/fd/" + std::to_string(fd)), POLLOUT);
}

bool StartedChild::WaitUntilWaitingOn(const std::string& name, short events) {
  while (!Exited() && NowMs() < deadline_) {
    if (AnyWaitsFor(pid_, name, events, waited_read_size_)) return true;
    // The child's state is looked at, not timed: this only paces the looks.
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

ChildResult StartedChild::Finish() {
  ChildResult result;
  std::size_t written = 0;
  const std::string& input = setup_.input;
  while (true) {
    const FedPipe* const fed = std::get_if<FedPipe>(&setup_.input_is);
    const bool kept_open = fed != nullptr && fed->kept_open;
    if (input_ >= 0 && written == input.size() && !kept_open) CloseIfOpen(input_);
    if (Exited()) CloseIfOpen(input_);
    if (exited_ && output_ < 0 && error_ < 0) break;

    if (NowMs() >= deadline_) {
      result.timed_out = true;
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      exited_ = true;
      break;
    }

    pollfd fds[3];
    int count = 0;
    const bool writing = input_ >= 0 && written < input.size();
    if (writing) fds[count++] = {input_, POLLOUT, 0};
    if (output_ >= 0) fds[count++] = {output_, POLLIN, 0};
    if (error_ >= 0) fds[count++] = {error_, POLLIN, 0};
    poll(fds, static_cast<nfds_t>(count), exited_ ? 50 : 10);

    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == input_) {
        const ssize_t n = write(input_, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN) CloseIfOpen(input_);
        continue;
      }
      int& fd = fds[i].fd == output_ ? output_ : error_;
      std::string& sink = fds[i].fd == output_ ? result.out : result.err;
      char buffer[65536];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        CloseIfOpen(fd);
      }
    }
  }
  CloseIfOpen(input_);
  CloseIfOpen(output_);
  CloseIfOpen(error_);
  if (WIFEXITED(status_)) result.exit_code = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
  return result;
}

std::string TempFolder() {
  const char* dir = getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

ScratchFolder::ScratchFolder(const std::string& what) {
  std::string pattern = TempFolder() + "/" + what + "-XXXXXX";
  Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TempFile::TempFile(const std::string& bytes) {
  std::string pattern = TempFolder() + "/wordcheck-test-XXXXXX";
  const int fd = mkstemp(pattern.data());
  Check(fd >= 0, "mkstemp");
  path_ = pattern;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    Check(n > 0, "write");
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

TempFile::~TempFile() { unlink(path_.c_str()); }

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) Reset(std::exchange(other.fd_, -1));
  return *this;
}

void Descriptor::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

Descriptor FilledPipe(const std::string& bytes) {
  int fds[2];
  MakePipe(fds);
  Descriptor reader(fds[0]);
  const Descriptor writer(fds[1]);
  // Room for all of it, so that nothing waits for a reader.
  if (bytes.size() > 65536) {
    Check(fcntl(writer.fd(), F_SETPIPE_SZ, static_cast<int>(bytes.size())) >= 0, "F_SETPIPE_SZ");
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(writer.fd(), bytes.data() + done, bytes.size() - done);
    Check(n > 0, "write");
    done += static_cast<std::size_t>(n);
  }
  return reader;
}

FullPipe::FullPipe() {
  int fds[2];
  MakePipe(fds);
  reader_ = fds[0];
  writer_ = fds[1];
  SetNonblocking(writer_);
  // Pages while whole ones fit, then single bytes until none does.
  for (const std::size_t chunk : {std::size_t{4096}, std::size_t{1}}) {
    const std::string bytes(chunk, 'x');
    while (write(writer_, bytes.data(), chunk) == static_cast<ssize_t>(chunk)) filled_ += chunk;
  }
  Check(errno == EAGAIN, "filling a pipe");
}

FullPipe::~FullPipe() {
  CloseIfOpen(reader_);
  CloseIfOpen(writer_);
}

void FullPipe::Drain() {
  std::string drained(filled_, '\0');
  for (std::size_t got = 0; got < filled_;) {
    const ssize_t n = read(reader_, drained.data() + got, filled_ - got);
    Check(n > 0, "draining a full pipe");
    got += static_cast<std::size_t>(n);
  }
}

std::string FullPipe::Rest() {
  CloseIfOpen(writer_);
  std::string rest;
  char block[4096];
  for (ssize_t n; (n = read(reader_, block, sizeof block)) != 0;) {
    Check(n > 0, "reading a pipe");
    rest.append(block, static_cast<std::size_t>(n));
  }
  return rest;
}

Descriptor OpenFile(const std::string& path, int flags) {
  Descriptor file(open(path.c_str(), flags | O_CLOEXEC));
  Check(file.fd() >= 0, "open");
  return file;
}

Descriptor SealedFile() {
  Descriptor file(memfd_create("sealed", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  Check(file.fd() >= 0, "memfd_create");
  Check(fcntl(file.fd(), F_ADD_SEALS, F_SEAL_WRITE) == 0, "F_ADD_SEALS");
  return file;
}
