#pragma once

#include <errno.h>
#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix_io.h"
#include "platform/std_input.h"

// An input for the programs' reading functions that hands out a script of
// reads, so that tests and fuzzers choose where every read ends, and the
// scripted system calls beneath it.

// One read: up to `bytes` (cut to the size asked; the rest stays for the
// next read), or, when `error` is set, a failure with that error number.
struct ReadStep {
  std::string bytes;
  int error = 0;
};

class ScriptedReads {
 public:
  explicit ScriptedReads(std::vector<ReadStep> steps) : steps_(std::move(steps)) {}

  // The bytes of the next step, or -1 with last_error() set; 0 once the
  // script has run out.
  std::ptrdiff_t Next(char* into, std::size_t size) {
    asked_.push_back(size);
    if (next_ == steps_.size()) return 0;
    ReadStep& step = steps_[next_];
    if (step.error != 0) {
      last_error_ = step.error;
      ++next_;
      return -1;
    }
    const std::size_t n = step.bytes.size() - offset_ < size ? step.bytes.size() - offset_ : size;
    std::memcpy(into, step.bytes.data() + offset_, n);
    offset_ += n;
    taken_ += n;
    if (offset_ == step.bytes.size()) {
      ++next_;
      offset_ = 0;
    }
    return static_cast<std::ptrdiff_t>(n);
  }

  // What the next reads would hand out, up to the next failure.
  std::string Pending() const {
    std::string pending;
    for (std::size_t i = next_; i < steps_.size() && steps_[i].error == 0; ++i) {
      pending += steps_[i].bytes.substr(i == next_ ? offset_ : 0);
    }
    return pending;
  }

  int last_error() const { return last_error_; }
  std::size_t taken() const { return taken_; }         // bytes handed out so far
  std::size_t reads() const { return asked_.size(); }  // reads asked for, failed ones too
  // The size each read asked for, in turn.
  const std::vector<std::size_t>& asked() const { return asked_; }

 private:
  std::vector<ReadStep> steps_;
  std::size_t next_ = 0;
  std::size_t offset_ = 0;
  std::size_t taken_ = 0;
  std::vector<std::size_t> asked_;
  int last_error_ = 0;
};

// The same reads, one byte at a time.
inline std::vector<ReadStep> OneByteAtATime(const std::vector<ReadStep>& reads) {
  std::vector<ReadStep> single;
  for (const ReadStep& step : reads) {
    if (step.error != 0) single.push_back(step);
    for (const char c : step.bytes) single.push_back({std::string(1, c)});
  }
  return single;
}

// The same reads as a file meets them in linecheck, which tries a failed
// block read again: each read that fails (not one interrupted or not
// ready, which the read loop retries) fails twice.
inline std::vector<ReadStep> FailuresTwice(const std::vector<ReadStep>& reads) {
  std::vector<ReadStep> doubled;
  for (const ReadStep& step : reads) {
    doubled.push_back(step);
    if (step.error != 0 && step.error != EINTR && step.error != EAGAIN) doubled.push_back(step);
  }
  return doubled;
}

// The system calls of posix_io's loops, scripted. Reads hand out the steps
// of `reads`; writes and polls give the results in `writes` and `polls` in
// turn (a count, or -1 with an errno value), and once those have run out
// they succeed in full.
struct ScriptedCalls {
  struct Result {
    ssize_t value;
    int error = 0;
  };
  ScriptedReads& reads;
  std::deque<Result> writes{};
  std::deque<Result> polls{};
  std::string written{};
  int polled = 0;

  static ssize_t Next(std::deque<Result>& results, ssize_t otherwise) {
    if (results.empty()) return otherwise;
    const Result r = results.front();
    results.pop_front();
    if (r.value < 0) errno = r.error;
    return r.value;
  }
  ssize_t Read(int, void* into, std::size_t size) {
    const std::ptrdiff_t n = reads.Next(static_cast<char*>(into), size);
    if (n < 0) errno = reads.last_error();
    return n;
  }
  ssize_t Write(int, const void* data, std::size_t size) {
    const ssize_t n = Next(writes, static_cast<ssize_t>(size));
    if (n > 0) written.append(static_cast<const char*>(data), static_cast<std::size_t>(n));
    return n;
  }
  int Poll(pollfd&) {
    ++polled;
    return static_cast<int>(Next(polls, 1));
  }
};

// An errno value as the input's error number, as wordcheck's input has it.
inline std::uint32_t ErrnoValue(int error) { return static_cast<std::uint32_t>(error); }

// The reading functions' input (std_input::Input). Its reads go through the
// POSIX read loop, which retries interrupted reads and waits on reads that
// are not ready; the errno value of a failed read or give-back becomes its
// error number through `error_number`, and a failed read the reading's
// result through `failed_read` (linecheck's input takes a broken pipe for
// the end). A look into a pipe shows what the reads would hand out up to
// the next failure, or `shown` when that is set.
struct ScriptedInput {
  ScriptedReads reads;
  std_input::Kind kind = std_input::Kind::kMovable;
  std::uint32_t (*error_number)(int) = ErrnoValue;
  std_input::Result (*failed_read)(std::uint32_t) = std_input::Failed;
  std::string shown{};
  int give_back_error = 0;  // GiveBack fails with it when set
  std::size_t given_back = 0;

  std_input::Kind Kind() const { return kind; }
  std_input::Result Read(char* into, std::size_t size) {
    const ssize_t n = posix_io::ReadSome(0, into, size, ScriptedCalls{reads});
    if (n < 0) return failed_read(error_number(errno));
    return {static_cast<std::size_t>(n)};
  }
  std::size_t Peek(char* into, std::size_t size) {
    const std::string seen = shown.empty() ? reads.Pending() : shown;
    const std::size_t n = seen.size() < size ? seen.size() : size;
    std::memcpy(into, seen.data(), n);
    return n;
  }
  std_input::Result GiveBack(std::size_t count) {
    if (give_back_error != 0) return std_input::Failed(error_number(give_back_error));
    given_back += count;
    return {count};
  }
  // What was taken from the input and kept.
  std::size_t kept() const { return reads.taken() - given_back; }
};
