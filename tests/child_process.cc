#include "tests/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

// The command, with its arguments, that starts the programs: an emulator's
// or wine64's, each argument a string followed by a comma.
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

}  // namespace

ChildResult RunChild(const ChildSetup& setup) {
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  const bool input_piped = setup.input_fd < 0 && !setup.close_input;
  const bool output_piped = setup.output_fd < 0 && !setup.close_output;
  if (input_piped) MakePipe(in_pipe);
  if (output_piped) MakePipe(out_pipe);
  if (!setup.close_error) MakePipe(err_pipe);
  if (setup.output_without_reader) CloseIfOpen(out_pipe[0]);
  if (input_piped && setup.input_nonblocking) SetNonblocking(in_pipe[0]);

  const int child_in = setup.close_input ? -1 : input_piped ? in_pipe[0] : setup.input_fd;
  const int child_out = setup.close_output ? -1 : output_piped ? out_pipe[1] : setup.output_fd;
  const int child_err = err_pipe[1];

  std::vector<char*> argv;
  for (const char* const* arg = kLauncher; *arg != nullptr; ++arg) {
    argv.push_back(const_cast<char*>(*arg));
  }
  for (const std::string& arg : setup.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  Check(pid >= 0, "fork");
  if (pid == 0) {
    // Descriptors 0-2 may be among the sources; move the sources out of the
    // way first so that placing one cannot clobber another.
    const int in = child_in >= 0 ? fcntl(child_in, F_DUPFD_CLOEXEC, 10) : -1;
    const int out = child_out >= 0 ? fcntl(child_out, F_DUPFD_CLOEXEC, 10) : -1;
    const int err = child_err >= 0 ? fcntl(child_err, F_DUPFD_CLOEXEC, 10) : -1;
    Place(in, 0);
    Place(out, 1);
    Place(err, 2);
    signal(SIGPIPE, SIG_DFL);
    setpgid(0, 0);
    if (setup.address_space_limit != 0) {
      const rlimit limit{setup.address_space_limit, setup.address_space_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }

  CloseIfOpen(in_pipe[0]);
  CloseIfOpen(out_pipe[1]);
  CloseIfOpen(err_pipe[1]);
  if (in_pipe[1] >= 0) SetNonblocking(in_pipe[1]);

  ChildResult result;
  const long long start = NowMs();
  const long long deadline = start + setup.timeout_ms;
  const long long write_from = start + setup.input_delay_ms;
  std::size_t written = 0;
  int status = 0;
  bool exited = false;
  signal(SIGPIPE, SIG_IGN);

  while (true) {
    if (in_pipe[1] >= 0 && written == setup.input.size() && !setup.keep_input_open) {
      CloseIfOpen(in_pipe[1]);
    }
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    if (exited) CloseIfOpen(in_pipe[1]);
    if (exited && out_pipe[0] < 0 && err_pipe[0] < 0) break;

    const long long now = NowMs();
    if (now >= deadline) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      exited = true;
      break;
    }

    pollfd fds[3];
    int count = 0;
    const bool writing = in_pipe[1] >= 0 && written < setup.input.size() && now >= write_from;
    if (writing) fds[count++] = {in_pipe[1], POLLOUT, 0};
    if (out_pipe[0] >= 0) fds[count++] = {out_pipe[0], POLLIN, 0};
    if (err_pipe[0] >= 0) fds[count++] = {err_pipe[0], POLLIN, 0};
    long long wait = exited ? 50 : 10;
    if (!writing && in_pipe[1] >= 0 && now < write_from) wait = std::min(wait, write_from - now);
    poll(fds, static_cast<nfds_t>(count), static_cast<int>(wait));

    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_pipe[1]) {
        const ssize_t n =
            write(in_pipe[1], setup.input.data() + written, setup.input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN) CloseIfOpen(in_pipe[1]);
        continue;
      }
      int& fd = fds[i].fd == out_pipe[0] ? out_pipe[0] : err_pipe[0];
      std::string& sink = fds[i].fd == out_pipe[0] ? result.out : result.err;
      char buffer[65536];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        CloseIfOpen(fd);
      }
    }
  }
  CloseIfOpen(in_pipe[1]);
  CloseIfOpen(out_pipe[0]);
  CloseIfOpen(err_pipe[0]);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string TempFolder() {
  const char* dir = getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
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

FilledPipe::FilledPipe(const std::string& bytes) {
  int fds[2];
  MakePipe(fds);
  // Room for all of it, so that nothing waits for a reader.
  if (bytes.size() > 65536) {
    Check(fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(bytes.size())) >= 0, "F_SETPIPE_SZ");
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
    Check(n > 0, "write");
    done += static_cast<std::size_t>(n);
  }
  close(fds[1]);
  fd_ = fds[0];
}

FilledPipe::~FilledPipe() { close(fd_); }

OpenFile::OpenFile(const std::string& path, int flags)
    : fd_(open(path.c_str(), flags | O_CLOEXEC)) {
  Check(fd_ >= 0, "open");
}

OpenFile::~OpenFile() { close(fd_); }
