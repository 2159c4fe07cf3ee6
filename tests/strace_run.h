#pragma once

// A program run under strace, and what its trace says: the calls it made,
// which of them belong to the program, and where an injected fault landed.

#include <map>
#include <string>
#include <vector>

#include "tests/child_process.h"

// One system call as `strace -f` recorded it.
struct TracedCall {
  std::string line;     // as strace wrote it, less a process id before it
  std::string syscall;  // strace's name for it on this architecture
  std::vector<std::string> args;
  // What it acts on: its first argument (a descriptor or a path), or the
  // descriptor of a poll that waits for one.
  std::string target;
  long long result = 0;
  bool injected = false;  // strace failed or skipped it, as it was asked
};

// Splits "name(a, {b, c}, "d"...) = r ..." into its parts; false for lines
// that are no complete call (a signal, an exit, an unfinished or resumed
// call). _llseek's arguments are those of lseek, and its result the offset
// it moved to, as lseek returns it.
bool ParseCall(std::string line, TracedCall& call);

// A call of the program's own, with its place in the trace.
struct OwnCall : TracedCall {
  int position = 0;       // 1-based among the trace's calls of its name, as when= counts
  int nth_on_target = 0;  // 1-based among the program's calls of its name on its target
};

// The calls in the trace file at `path` that belong to the program: every
// call from its first call on a standard descriptor (0, 1 or 2) on. The
// loader's and a sanitizer's start-up calls, and the C library's start-up
// allocations, come before it and their number can change from run to
// run; the fault matrix relies on this boundary for all it counts as the
// program's own, its allocations too.
std::vector<OwnCall> OwnCalls(const std::string& path);

// How many calls of each name the trace file at `path` holds, the
// program's own and those before them: the position that the next call of
// a name would have.
std::map<std::string, int> CallsByName(const std::string& path);

// Where the fault of a run traced into `path` landed: on the call that
// stands where `call` stood in the run it comes from, or not, and the
// position that call had (0 when the run never made it).
struct Landing {
  bool on_call = false;
  int position = 0;
};
Landing Landed(const std::string& path, const OwnCall& call);

// A fault strace plants: the calls of `names` (strace's names for one call)
// fail with `error`, or with `error` 0 return `result` without being made,
// at position `at` of each name (1-based among the trace's calls of that
// name, as strace counts them), and with `onward` at every later one too.
struct Injection {
  std::vector<std::string> names;
  int error = 0;
  long long result = 0;
  int at = 1;
  bool onward = false;
};

// What a traced run records and fails: the calls of `traced` (strace's
// names), written into the file `output`, and the faults of `injections`,
// each on names of its own.
struct TracePlan {
  std::string output;
  std::vector<std::string> traced;
  std::vector<Injection> injections = {};
};

// `program` run under strace as `plan` says, strings and arrays cut short.
// With seccomp-bpf only the traced calls stop the program, so that even a
// run that reads one byte at a time is soon done.
ChildSetup TracedProgram(const TracePlan& plan, const std::string& program);

// Where strace cannot trace the programs (under qemu-user, where it would
// see the emulator's calls; without ptrace, as in a build chroot or
// container), the reason, found by tracing a program that cannot fail;
// empty where it can.
const std::string& WhyNotTraced();
