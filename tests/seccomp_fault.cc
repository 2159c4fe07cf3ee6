/*
 * Turns descriptions of system calls into a classic BPF program under which those calls fail with
 * a chosen errno. FailedCalls expands a call into one fault for each form with a number, the
 * narrower builders fix its argument tests, and FilterFor compiles the faults into jumps and
 * returns. InstallFilter then loads the result into the calling process. WhyNoCallFaults tries
 * that whole chain once in a forked child and keeps the answer.
 */
#include "tests/seccomp_fault.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "tests/child_process.h"
#include "tests/system_calls.h"

namespace {

// The calling convention that the filter sees for this build's calls.
#if defined(__x86_64__) && !defined(__ILP32__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_I386;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__) && defined(__ARM_EABI__) && !defined(__ARMEB__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_ARM;
#elif defined(__s390x__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_S390X;
#else
// 0 marks an unknown convention; WhyNoCallFaults reports it before it builds a filter.
constexpr std::uint32_t kAuditArch = 0;
#endif

using Op = ArgTest::Op;

// Where the low 32 bits of argument `index` lie in the filter's data.
std::uint32_t LowWordOf(int index) {
  // Arguments are 8 bytes wide but a filter loads 4 at a time. They start at offset 16, so
  // argument 2 lies at 32, and its low half at 36 on a big-endian machine.
  const auto at = static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                             8 * static_cast<std::size_t>(index));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return at + 4;
#else
  return at;
#endif
}

// Seeks of `fd` from where it stands whose offset's low 32 bits pass `op`
// against 0.
std::vector<CallFault> FailedSeeksFromHere(int fd, Op op, int error) {
  return FailedCalls(
      system_calls::kSeek,
      {{0, Op::kEq, static_cast<std::uint32_t>(fd)}, {1, op, 0}, {2, Op::kEq, SEEK_CUR}}, error);
}

}  // namespace

std::vector<CallFault> FailedCalls(const SystemCall& call, const std::vector<ArgTest>& when,
                                   int error) {
  std::vector<CallFault> faults;
  for (const CallForm& form : call.forms) {
    // A negative number marks a form that this build lacks.
    if (form.number < 0) continue;
    CallFault fault{form.number, when, error};
    // These tests are the fault's own copy, so each form maps the caller's indexes afresh. A form
    // with an empty argument_at keeps them as they are.
    for (ArgTest& test : fault.when) {
      if (!form.argument_at.empty())
        test.index = form.argument_at.at(static_cast<std::size_t>(test.index));
    }
    faults.push_back(fault);
  }
  return faults;
}

std::vector<CallFault> FailedReads(int fd, Op op, std::uint32_t size, int error) {
  // With kGt and 4096, a read of 4096 bytes passes and one of 4097 fails.
  return FailedCalls(system_calls::kRead,
                     {{0, Op::kEq, static_cast<std::uint32_t>(fd)}, {2, op, size}}, error);
}

std::vector<CallFault> FailedProbes(int fd, int error) {
  return FailedSeeksFromHere(fd, Op::kEq, error);
}

std::vector<CallFault> FailedMovesBack(int fd, int error) {
  // A move back by 5 has the low word 0xFFFFFFFB, which differs from 0 and so is caught.
  return FailedSeeksFromHere(fd, Op::kNe, error);
}

std::vector<CallFault> FailedStats(int fd, int error) {
  return FailedCalls(system_calls::kStat, {{0, Op::kEq, static_cast<std::uint32_t>(fd)}}, error);
}

std::vector<sock_filter> FilterFor(const std::vector<CallFault>& faults) {
  // The kernel refuses a program of no instructions, so this empty result is not one to install.
  if (faults.empty()) return {};
  const auto load = [](std::size_t at) -> sock_filter {
    return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(at));
  };
  // Used twice: right after the convention check, which a matching convention jumps over, and as
  // the program's end.
  const sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  // Calls of another convention than the build's pass untouched.
  std::vector<sock_filter> filter = {
      load(offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      allow,
  };
  // Each fault is a block that ends in its failure; a test that does not
  // hold jumps past the block's end, to the next block.
  for (const CallFault& fault : faults) {
    // Jump distances are 8 bits wide, so 2 * tests + 1 must stay within 255: at most 127 tests to
    // a fault.
    const auto tests = static_cast<unsigned char>(fault.when.size());
    // Loaded again for each block, because the tests of the block before leave an argument in the
    // accumulator.
    filter.push_back(load(offsetof(seccomp_data, nr)));
    // Each test takes two instructions, a load and a jump, and the failure one more. With two
    // tests, another number skips 5.
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(fault.number),
                              0, static_cast<unsigned char>(2 * tests + 1)));
    for (unsigned char i = 0; i < tests; ++i) {
      const ArgTest& test = fault.when[i];
      // What is left of the block after this test's jump. With two tests, the first skips 3 (load,
      // jump, failure) and the second 1.
      const auto past = static_cast<unsigned char>(2 * (tests - 1 - i) + 1);
      filter.push_back(load(LowWordOf(test.index)));
      switch (test.op) {
        case Op::kEq:
          filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, test.value, 0, past));
          break;
        case Op::kNe:
          // The branches are swapped here: equality is what leaves the block.
          filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, test.value, past, 0));
          break;
        case Op::kGt:
          filter.push_back(BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, test.value, 0, past));
          break;
      }
    }
    // Reached when the number and all the tests held, so the first matching fault decides. The
    // mask keeps the errno out of the upper bits, which hold the action.
    filter.push_back(
        BPF_STMT(BPF_RET | BPF_K,
                 SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(fault.error) & SECCOMP_RET_DATA)));
  }
  // The last block's misses land here, and the kernel demands that a program end in a return.
  filter.push_back(allow);
  return filter;
}

bool InstallFilter(const std::vector<sock_filter>& filter) {
  const sock_fprog program{static_cast<unsigned short>(filter.size()),
                           const_cast<sock_filter*>(filter.data())};
  // The order matters, and a failed first step skips the second, so errno is that of the step that
  // failed. Once installed, a filter cannot be removed and stays across exec.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

const std::string& WhyNoCallFaults() {
  // Worked out at the first call and kept, so the fork happens once at most.
  static const std::string why = []() -> std::string {
    if (kEmulated) return "under qemu-user a seccomp filter sees the emulator's calls";
    if (kWindowsPrograms) return "the Windows programs run under wine, whose calls a filter sees";
    if (kAuditArch == 0) return "no seccomp calling convention is known for this build";
    // A child fails its own probe of /dev/null: a filter that does not
    // catch it has the wrong numbers or convention.
    const int probed = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probed < 0) return std::string("/dev/null: ") + std::strerror(errno);
    // Seeking on /dev/null succeeds by itself, so ENOTTY can come from the filter alone.
    const std::vector<sock_filter> filter = FilterFor(FailedProbes(probed, ENOTTY));
    const pid_t pid = fork();
    if (pid == 0) {
      if (!InstallFilter(filter)) _exit(2);
      // _exit leaves the parent's exit handlers and buffered output, which the child has copies
      // of, alone.
      _exit(lseek(probed, 0, SEEK_CUR) < 0 && errno == ENOTTY ? 0 : 1);
    }
    close(probed);
    int status = 0;
    // A failed fork must be ruled out first: waitpid with -1 would wait for any child.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
      return "the child that tries a seccomp filter did not run";
    }
    switch (WEXITSTATUS(status)) {
      case 0: return "";
      case 2: return "a seccomp filter cannot be installed here";
      default: return "a seccomp filter here does not catch the calls it names";
    }
  }();
  return why;
}
