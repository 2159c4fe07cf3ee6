#pragma once

#include <linux/filter.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/system_calls.h"

// Real faults on chosen system calls, without a tracer: a seccomp filter,
// installed in a child before it runs a program, fails each call it picks
// by its number and arguments with a chosen errno. A filter keeps no state:
// it picks a call by what the call asks, never by how many came before.

// A test on the low 32 bits of one argument of the call.
struct ArgTest {
  enum class Op { kEq, kNe, kGt };  // kGt: greater, unsigned
  int index;
  Op op;
  std::uint32_t value;
};

// Calls of this build's number `number` that pass every test fail with
// `error`.
struct CallFault {
  long number;
  std::vector<ArgTest> when;
  int error;
};

// Calls of `call`, in each of its forms that this build has, whose
// arguments pass every test; a test's index is that of the argument as
// strace shows it, which the form places among its own.
std::vector<CallFault> FailedCalls(const SystemCall& call, const std::vector<ArgTest>& when,
                                   int error);
// Reads of descriptor `fd` whose size passes `size`.
std::vector<CallFault> FailedReads(int fd, ArgTest::Op op, std::uint32_t size, int error);
// Seeks of `fd` that ask where it stands: lseek(fd, 0, SEEK_CUR).
std::vector<CallFault> FailedProbes(int fd, int error);
// Seeks of `fd` by a count of bytes from where it stands, as a give-back's.
std::vector<CallFault> FailedMovesBack(int fd, int error);
// Every way of asking the status of `fd` (fstat, fstatat and statx on it).
std::vector<CallFault> FailedStats(int fd, int error);

// The filter's program; empty for no faults.
std::vector<sock_filter> FilterFor(const std::vector<CallFault>& faults);

// In the child, before exec: forbids new privileges, which a filter needs
// without CAP_SYS_ADMIN, and installs `filter`. False with errno set.
bool InstallFilter(const std::vector<sock_filter>& filter);

// Why no filter can fail calls of the programs under test here (under
// qemu-user the filter would see the emulator's calls, not the program's);
// empty where it can.
const std::string& WhyNoCallFaults();
