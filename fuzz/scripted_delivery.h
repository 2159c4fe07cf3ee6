#pragma once

#include <errno.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/scripted_input.h"

// How a fuzz input is delivered to a reading: the first byte says how many
// of the following bytes make the delivery script, the rest is the input.
// Each script byte is one event: an interrupted read, a read that is not
// ready, a read that fails with one of kErrors, or a piece of the input of
// 1 to `read_size` bytes. What the script leaves of the input comes in
// reads of `read_size`. The steps are a ScriptedInput's, whose reads go
// through the POSIX read loop: it retries what is interrupted or not ready.
struct Delivery {
  std::vector<ReadStep> steps;
  std::string delivered;  // the input that arrives before a failing read
  int error = 0;          // that read's errno value, or 0
};

inline constexpr int kErrors[] = {EIO, ENOSPC, EBADF, EPIPE, EISDIR, EINVAL};

inline Delivery Deliver(const std::uint8_t* data, std::size_t size, std::size_t read_size) {
  Delivery d;
  if (size == 0) return d;
  const std::size_t script_size = std::min<std::size_t>(data[0], size - 1);
  const std::uint8_t* script = data + 1;
  const std::string input(reinterpret_cast<const char*>(data + 1 + script_size),
                          size - 1 - script_size);
  std::size_t at = 0;
  for (std::size_t i = 0; i < script_size && d.error == 0; ++i) {
    const unsigned event = script[i] & 7;
    const unsigned value = script[i] >> 3;  // 0 to 31
    if (event == 0) {
      d.steps.push_back({"", EINTR});
    } else if (event == 1) {
      d.steps.push_back({"", EAGAIN});
    } else if (event == 2) {
      d.error = kErrors[value % std::size(kErrors)];
      d.steps.push_back({"", d.error});
    } else if (at < input.size()) {
      const std::size_t piece = std::min(1 + value * read_size / 31, read_size);
      d.steps.push_back({input.substr(at, piece)});
      d.delivered += d.steps.back().bytes;
      at += d.steps.back().bytes.size();
    }
  }
  if (d.error == 0) {
    d.steps.push_back({input.substr(at)});
    d.delivered += input.substr(at);
  }
  return d;
}
