/*
 * Checks the reading of strace's output at three levels: single lines through ParseCall, whole
 * traces through OwnCalls and Landed, and a live run of cat that is recorded and then repeated
 * with one write failed. The traces written by hand go into scratch files, because the functions
 * under test take a path. Most of them start from one shared six-line trace, with lines left out
 * or replaced to move the fault. The live test takes the position to fail from its first run, so
 * its two runs must keep their order.
 */
#include "tests/strace_run.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The last field has a default, so that only the rows of injected calls need to give it.
struct LineCase {
  const char* what;
  std::string line;
  std::string syscall;
  std::vector<std::string> args;
  std::string target;
  long long result;
  bool injected = false;
};

// Lines as strace -f writes them, on 64-bit and on 32-bit systems.
TEST(StraceLine, SplitsIntoTheCallsParts) {
  // clang-format off
  const LineCase cases[] = {
      {"a read", R"(read(0, "KAB\nmore\n", 65536)     = 9)", "read", {"0", R"("KAB\nmore\n")", "65536"}, "0", 9},
      {"a process id first", R"(12112 write(1, ""..., 3) = 3)", "write", {"1", R"(""...)", "3"}, "1", 3},
      {"commas, brackets and quotes in a string", R"(write(2, "a, (b]\" {", 9) = 9)", "write", {"2", R"("a, (b]\" {")", "9"}, "2", 9},
      {"a structure", R"(newfstatat(1, "", {st_mode=S_IFREG|0644, st_size=0, ...}, AT_EMPTY_PATH) = 0)", "newfstatat", {"1", R"("")", "{st_mode=S_IFREG|0644, st_size=0, ...}", "AT_EMPTY_PATH"}, "1", 0},
      {"a failure", "tee(0, 4, 65536, SPLICE_F_NONBLOCK) = -1 EAGAIN (Resource temporarily unavailable)", "tee", {"0", "4", "65536", "SPLICE_F_NONBLOCK"}, "0", -1},
      {"an injected failure", "read(0, 0x7ffd3c1e9a40, 128) = -1 EIO (Input/output error) (INJECTED)", "read", {"0", "0x7ffd3c1e9a40", "128"}, "0", -1, true},
      {"an injected result", R"(write(1, "3\n", 2) = 1 (INJECTED))", "write", {"1", R"("3\n")", "2"}, "1", 1, true},
      {"a hexadecimal result", "fcntl(0, F_GETFL)                 = 0x8000 (flags O_RDONLY|O_LARGEFILE)", "fcntl", {"0", "F_GETFL"}, "0", 0x8000},
      {"a poll waits for its one descriptor", "poll([{fd=0, events=POLLIN}], 1, -1) = 1 ([{fd=0, revents=POLLIN}])", "poll", {"[{fd=0, events=POLLIN}]", "1", "-1"}, "0", 1},
      {"ppoll, where there is no poll", "ppoll([{fd=1, events=POLLOUT}], 1, NULL, NULL, 8) = 1 ([{fd=1, revents=POLLOUT}])", "ppoll", {"[{fd=1, events=POLLOUT}]", "1", "NULL", "NULL", "8"}, "1", 1},
      {"no arguments", "getpid()                         = 12112", "getpid", {}, "", 12112},
      {"a path", R"(readlink("/proc/self/exe", ""..., 4096) = 27)", "readlink", {R"("/proc/self/exe")", R"(""...)", "4096"}, R"("/proc/self/exe")", 27},
      {"fcntl64", "fcntl64(1, F_GETFL)               = 0x8001 (flags O_WRONLY|O_LARGEFILE)", "fcntl64", {"1", "F_GETFL"}, "1", 0x8001},
      {"fstatat64", R"(fstatat64(0, "", {st_mode=S_IFREG|0644, st_size=9, ...}, AT_EMPTY_PATH) = 0)", "fstatat64", {"0", R"("")", "{st_mode=S_IFREG|0644, st_size=9, ...}", "AT_EMPTY_PATH"}, "0", 0},
      {"statx", R"(statx(1, "", AT_STATX_SYNC_AS_STAT|AT_NO_AUTOMOUNT|AT_EMPTY_PATH, STATX_BASIC_STATS, {stx_mask=STATX_BASIC_STATS|STATX_MNT_ID, stx_attributes=0, stx_mode=S_IFCHR|0666, stx_size=0, ...}) = 0)", "statx", {"1", R"("")", "AT_STATX_SYNC_AS_STAT|AT_NO_AUTOMOUNT|AT_EMPTY_PATH", "STATX_BASIC_STATS", "{stx_mask=STATX_BASIC_STATS|STATX_MNT_ID, stx_attributes=0, stx_mode=S_IFCHR|0666, stx_size=0, ...}"}, "1", 0},
      // _llseek puts the new offset where its third argument points.
      {"_llseek as lseek", "_llseek(0, -124, [4], SEEK_CUR)   = 0", "_llseek", {"0", "-124", "SEEK_CUR"}, "0", 4},
      {"a failed _llseek", "_llseek(0, 0, 0xffd1e2a0, SEEK_CUR) = -1 ESPIPE (Illegal seek)", "_llseek", {"0", "0", "SEEK_CUR"}, "0", -1},
  };
  // clang-format on
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh call for each row: a part left over from the row before, such as a set `injected`,
    // could otherwise meet an expectation.
    TracedCall call;
    // A line that fails to parse ends the test here, since the parts compared below would mean
    // nothing.
    ASSERT_TRUE(ParseCall(c.line, call));
    EXPECT_EQ(call.syscall, c.syscall);
    EXPECT_EQ(call.args, c.args);
    EXPECT_EQ(call.target, c.target);
    // For the first _llseek row the result is the 4 in brackets, not the 0 printed after the
    // equals sign. The failed one shows a bare address there and keeps its -1.
    EXPECT_EQ(call.result, c.result);
    EXPECT_EQ(call.injected, c.injected);
  }
}

// The first two lines are the halves of one split call. The resumed half ends in "= 4" just as a
// whole call does, so a result at the end is not enough to accept a line.
TEST(StraceLine, IsNoCallWhenItIsNoCompleteOne) {
  const char* const lines[] = {
      "12120 read(0,  <unfinished ...>",
      "12120 <... read resumed>\"KAB\\n\", 128) = 4",
      "12120 +++ exited with 0 +++",
      "--- SIGPIPE {si_signo=SIGPIPE, si_code=SI_USER, si_pid=12120, si_uid=0} ---",
  };
  for (const char* line : lines) {
    TracedCall call;
    EXPECT_FALSE(ParseCall(line, call)) << line;
  }
}

// A scratch file that holds these lines of a trace.
TempFile Trace(const std::vector<std::string>& lines) {
  // The last line gets its newline too, so the file ends with a complete line.
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  return TempFile(bytes);
}

// Two reads of a sanitizer's before the program's first call on descriptor 0.
const std::vector<std::string> kClean = {
    "read(3, \"\"..., 832) = 832",
    "read(3, \"\"..., 4096) = 100",
    "fcntl(0, F_GETFL) = 0x8000 (flags O_RDONLY|O_LARGEFILE)",
    "read(0, \"\"..., 128) = 128",
    "read(4, \"\"..., 4096) = 0",
    "read(0, \"\"..., 128) = 10",
};

TEST(StraceTrace, TheProgramsCallsStartOnAStandardDescriptor) {
  const TempFile trace = Trace(kClean);
  const std::vector<OwnCall> calls = OwnCalls(trace.path());
  // Six lines less the two reads before fcntl leave four. The read of descriptor 4 is among them:
  // the boundary is a point in the trace, not a filter on descriptors. The indexing below relies
  // on this count.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].syscall, "fcntl");
  EXPECT_EQ(calls[1].line, kClean[3]);
  // when= counts the sanitizer's reads too; the program's count on their
  // target alone.
  const int positions[] = {1, 3, 4, 5};
  // The last read is the fifth read of the trace but the second on descriptor 0, so it has
  // position 5 and count 2. The read of descriptor 4 is the first on its own target and has 1.
  const int nths[] = {1, 1, 1, 2};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].position, positions[i]) << calls[i].line;
    EXPECT_EQ(calls[i].nth_on_target, nths[i]) << calls[i].line;
  }
  // Descriptors 1 and 2 are standard ones too: the start-up allocations
  // before the first call on one are not the program's own.
  const TempFile output_first =
      Trace({"brk(NULL) = 0x55d0a000", R"(write(2, "x", 1) = 1)", "brk(0x55d2b000) = 0x55d2b000"});
  const std::vector<OwnCall> from_output = OwnCalls(output_first.path());
  ASSERT_EQ(from_output.size(), 2u);
  EXPECT_EQ(from_output[0].syscall, "write");
  // The brk before the write is left out of the calls but still counted, so the one after it
  // stands at 2.
  EXPECT_EQ(from_output[1].position, 2);
}

TEST(StraceTrace, TellsWhereTheFaultLanded) {
  const TempFile clean = Trace(kClean);
  // The last of the four own calls: position 5 among the reads, and the second read on descriptor
  // 0.
  const OwnCall second_read = OwnCalls(clean.path())[3];
  struct Case {
    const char* what;
    std::vector<std::string> faulted;
    // The position follows the second read on descriptor 0, not the fifth read of the trace. With
    // one start-up read fewer it moves from 5 to 4, with one more to 6, and where the run has only
    // one read on descriptor 0 it is 0.
    Landing landing;
  };
  // clang-format off
  const Case cases[] = {
      {"on the call", {kClean[0], kClean[1], kClean[2], kClean[3], kClean[4], "read(0, 0x1000, 128) = -1 EIO (Input/output error) (INJECTED)"}, {true, 5}},
      {"on a sanitizer's read that came later", {kClean[0], kClean[2], kClean[3], "read(4, 0x1000, 4096) = -1 EIO (Input/output error) (INJECTED)", kClean[5]}, {false, 4}},
      {"before the program's calls", {kClean[0], kClean[1], "read(3, 0x1000, 4096) = -1 EIO (Input/output error) (INJECTED)", kClean[2], kClean[3], kClean[4], kClean[5]}, {false, 6}},
      {"on a run that ended first", {kClean[0], kClean[1], kClean[2], "read(0, 0x1000, 128) = -1 EIO (Input/output error) (INJECTED)"}, {false, 0}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFile faulted = Trace(c.faulted);
    const Landing landing = Landed(faulted.path(), second_read);
    EXPECT_EQ(landing.on_call, c.landing.on_call);
    EXPECT_EQ(landing.position, c.landing.position);
  }
}

// A program traced, then run again with one of its calls failed there.
TEST(StraceRun, TracesAProgramAndFailsOneOfItsCalls) {
  if (!WhyNotTraced().empty()) GTEST_SKIP() << WhyNotTraced();
  const TempFile clean("");
  ChildSetup setup =
      TracedProgram({.output = clean.path(), .traced = {"read", "write"}}, "/bin/cat");
  setup.input = "KAB\n";
  const ChildResult result = RunChild(setup);
  // The untouched run must succeed under strace first, or the failure below would prove nothing
  // about the fault.
  EXPECT_EQ(result.out, "KAB\n");
  EXPECT_EQ(result.exit_code, 0);
  // Its nth_on_target starts at 0, so the assertion after the loop fails when no write matched.
  // The loop keeps the last match, so a 1 there also shows that cat wrote to standard output just
  // once.
  OwnCall write;
  for (const OwnCall& call : OwnCalls(clean.path())) {
    if (call.syscall == "write" && call.target == "1") write = call;
  }
  ASSERT_EQ(write.nth_on_target, 1) << "no write of cat's in the trace";

  const TempFile faulted("");
  // This replaces the whole setup, which is why the input is given again below. The fault is
  // placed by `position` and not by `nth_on_target`, because strace counts the writes to all
  // descriptors together.
  setup =
      TracedProgram({.output = faulted.path(),
                     .traced = {"read", "write"},
                     .injections = {{.names = {"write"}, .error = ENOSPC, .at = write.position}}},
                    "/bin/cat");
  setup.input = "KAB\n";
  const ChildResult failed = RunChild(setup);
  // The failed write is never made, so nothing reaches standard output. `onward` stays false, so
  // cat's later write of its error message gets through to standard error.
  EXPECT_EQ(failed.out, "");
  EXPECT_NE(failed.err, "");
  EXPECT_EQ(failed.exit_code, 1);
  // The exit code alone would not tell which write failed; the second trace shows that it was the
  // one chosen from the first.
  EXPECT_TRUE(Landed(faulted.path(), write).on_call);
}

}  // namespace
