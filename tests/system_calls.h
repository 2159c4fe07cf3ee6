#pragma once

#include <string>
#include <vector>

// The system calls that the fault tests fail, each once: the names strace
// knows it by, this build's numbers for them, which a seccomp filter
// matches, and what the call does to the program's streams or memory. The
// fault matrix (strace) and the seccomp filters both take their calls from
// here; a call's roles, faults and outcomes are the matrix's own.

// What a call does, as far as the tests follow its effect on a run.
enum class Effect {
  kReads,   // reads a descriptor: standard input, or the look's private pipe
  kWrites,  // writes a descriptor
  kSeeks,   // moves or tells a descriptor's offset
  kStats,   // asks what a descriptor is
  kWaits,   // waits until a descriptor is ready
  kGrows,   // maps memory or moves the heap's end: the C library's allocator
  kOther,   // asks or copies without an effect the tests follow (flags, a link, tee)
};

// One of a call's forms: the call's own, or one that stands for it on
// other systems (32-bit ones, or those without the call).
struct CallForm {
  std::string name;  // strace's name for it
  long number;       // this build's number for it; -1 where the build has none
  // Where the arguments strace shows (as ParseCall gives them) lie among
  // the call's own: _llseek shows lseek's (fd, offset, whence) but takes
  // (fd, offset_high, offset_low, result, whence). Empty: where shown.
  std::vector<int> argument_at = {};
};

struct SystemCall {
  std::vector<CallForm> forms;  // the call's own first
  Effect effect;
  // brk tells a failure by a break that did not move, not by an errno:
  // its fault is a result below any break asked for, 0, which the C
  // library takes for ENOMEM.
  bool fails_by_result = false;

  const std::string& name() const { return forms.front().name; }
  std::vector<std::string> Names() const;  // strace's, of every form
  bool HasForm(const std::string& name) const;
};

namespace system_calls {
extern const SystemCall kRead;
extern const SystemCall kWrite;
extern const SystemCall kFileFlags;  // fcntl, as F_GETFL checks a handle
extern const SystemCall kStat;
extern const SystemCall kSeek;
extern const SystemCall kReadLink;
extern const SystemCall kTee;
extern const SystemCall kPoll;
// The allocator's calls, which it falls back from one to another: a
// failed allocation is all of them failing.
extern const SystemCall kBrk;
extern const SystemCall kMap;
extern const SystemCall kRemap;
}  // namespace system_calls
