#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/std_input.h"

// Inputs for the programs' reading functions that hand out a script of
// reads, so that tests and fuzzers choose where every read ends.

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
    ++reads_;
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

  // What the next read would hand out at most: the rest of its step.
  std::string Arrived() const {
    if (next_ == steps_.size()) return "";
    return steps_[next_].bytes.substr(offset_);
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
  std::size_t taken() const { return taken_; }  // bytes handed out so far
  std::size_t reads() const { return reads_; }  // reads asked for, failed ones too

 private:
  std::vector<ReadStep> steps_;
  std::size_t next_ = 0;
  std::size_t offset_ = 0;
  std::size_t taken_ = 0;
  std::size_t reads_ = 0;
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

// wordcheck's input: errno values, and bytes given back.
struct ScriptedTextInput {
  ScriptedReads reads;
  int give_back_error = 0;  // GiveBack fails with it when set
  console::InputKind kind = console::InputKind::kMovable;
  std::size_t given_back = 0;

  console::InputKind Kind() const { return kind; }
  std::ptrdiff_t Read(char* into, std::size_t size) {
    const std::ptrdiff_t n = reads.Next(into, size);
    if (n < 0) errno = reads.last_error();
    return n;
  }
  bool GiveBack(std::size_t count) {
    if (give_back_error != 0) {
      errno = give_back_error;
      return false;
    }
    given_back += count;
    return true;
  }
};

// linecheck's input: the console's error numbers. A look into a pipe shows
// what has arrived (the rest of the next read's step), or `shown` when that
// is set.
struct ScriptedConsoleInput {
  ScriptedReads reads;
  console::InputKind kind = console::InputKind::kStream;
  std::string shown{};
  std::uint32_t give_back_error = 0;  // GiveBack fails with it when set
  std::size_t given_back = 0;
  std::uint32_t last_error = 0;

  console::InputKind Kind() const { return kind; }
  bool Read(char* into, std::size_t size, std::size_t* got) {
    const std::ptrdiff_t n = reads.Next(into, size);
    if (n < 0) last_error = static_cast<std::uint32_t>(reads.last_error());
    *got = n < 0 ? 0 : static_cast<std::size_t>(n);
    return n >= 0;
  }
  std::uint32_t LastError() const { return last_error; }
  std::size_t Peek(char* into, std::size_t size) {
    const std::string seen = shown.empty() ? reads.Arrived() : shown;
    const std::size_t n = seen.size() < size ? seen.size() : size;
    std::memcpy(into, seen.data(), n);
    return n;
  }
  bool GiveBack(std::size_t count) {
    if (give_back_error != 0) {
      last_error = give_back_error;
      return false;
    }
    given_back += count;
    return true;
  }
  // What was taken from the input and kept.
  std::size_t kept() const { return reads.taken() - given_back; }
};
