// The programs with chosen system calls failed by a seccomp filter, which
// needs no tracer: where strace cannot run, these still show how the
// programs meet a failed probe, seek, stat or read.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/black_box.h"
#include "tests/console_errors.h"
#include "tests/seccomp_fault.h"
#include "tests/system_calls.h"
#include "tests/words.h"

namespace {

const ChildSetup kWordcheck = ProgramAt(PathOf("wordcheck"));
const ChildSetup kLinecheck = ProgramAt(PathOf("linecheck"));

struct FaultedRun {
  const char* what;
  ChildSetup program;  // ForEveryProgram's runs: each listed program
  std::vector<CallFault> faults;
  InputFrom from;
  std::string input;
  std::string out;
  std::string err;    // and exit status 1 unless empty
  off_t left_at = 0;  // where the run leaves a file
};

void ExpectRuns(const std::vector<FaultedRun>& runs);

// The run of `runs` for each program of the list, keyed by its name.
void ExpectRunOfEveryProgram(const std::map<std::string, FaultedRun>& runs) {
  ForEveryProgram(runs, [](const ChildSetup& program, FaultedRun run) {
    run.program = program;
    ExpectRuns({run});
  });
}

void ExpectRuns(const std::vector<FaultedRun>& runs) {
  for (const FaultedRun& run : runs) {
    SCOPED_TRACE(run.what);
    ChildSetup setup = run.program;
    setup.failed_calls = run.faults;
    const auto expect = [&run](const ChildResult& result) {
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.out, run.out);
      EXPECT_EQ(result.err, run.err);
      EXPECT_EQ(result.exit_code, run.err.empty() ? 0 : 1);
    };
    if (run.from == InputFrom::kFile) {
      TempFile file(run.input);
      const Descriptor input = OpenFile(file.path());
      setup.input_is = Given{input.fd()};
      expect(RunChild(setup));
      EXPECT_EQ(lseek(input.fd(), 0, SEEK_CUR), run.left_at) << "where the file is left";
    } else {
      const Descriptor input = FilledPipe(run.input);
      setup.input_is = Given{input.fd()};
      expect(RunChild(setup));
    }
  }
}

class CallFaults : public testing::Test {
 protected:
  void SetUp() override {
    if (!WhyNoCallFaults().empty()) GTEST_SKIP() << WhyNoCallFaults();
  }
};

const std::string kWordInput = "KAB KA\nmore\n";
const std::string kLineInput = "KAB\n" + Repeat("more\n", 60);
const auto kLineEnd = static_cast<off_t>(kLineInput.size());
// Where linecheck leaves a file whose line ends in its first read.
const auto kFirstBlockEnd = static_cast<off_t>(kLinecheckReadSize);
// A SUB ends linecheck-each's input and its last line, which is answered
// before a failed give-back is told.
const std::string kSubInput = "KA\nK\x1aKKKK\n";

// A file whose offset cannot be told (its probe fails, not as a pipe's
// does) is read in steps that take nothing past the word or the line's
// block, and is left there; one whose probe says ESPIPE is read as a
// stream, in blocks, with nothing given back. Beside
// FaultMatrixOfSeeks.AFileThatCannotSeekIsReadInSmallSteps, which sees the
// size of each read under strace, this runs where strace cannot, and holds
// wordcheck's file whose probe says ESPIPE: a regular file read a byte at
// a time for it fails here alone.
TEST_F(CallFaults, AFileWithoutAnOffsetIsReadInSmallSteps) {
  const auto file = InputFrom::kFile;
  // clang-format off
  ExpectRuns({
      {"wordcheck, EINVAL", kWordcheck, FailedProbes(0, EINVAL), file, kWordInput, "3\n", "", 4},
      {"wordcheck, ESPIPE", kWordcheck, FailedProbes(0, ESPIPE), file, kWordInput, "3\n", "", 12},
      {"linecheck, EINVAL", kLinecheck, FailedProbes(0, EINVAL), file, kLineInput, "3\r\n", "", kFirstBlockEnd},
      {"linecheck, ESPIPE", kLinecheck, FailedProbes(0, ESPIPE), file, kLineInput, "3\r\n", "", kFirstBlockEnd},
  });
  // clang-format on
}

TEST_F(CallFaults, AFailedGiveBackIsReported) {
  const auto file = InputFrom::kFile;
  // clang-format off
  ExpectRunOfEveryProgram({
      {"wordcheck", {"", {}, FailedMovesBack(0, ESPIPE), file, kWordInput, "", "wordcheck: seek error: Illegal seek\n", 12}},
      {"linecheck", {"", {}, FailedMovesBack(0, EINVAL), file, kLineInput, "", Report("EInOutError", kAtInputCheck, IoError(ConsoleError(EINVAL))), kLineEnd}},
      {"linecheck-each", {"", {}, FailedMovesBack(0, EIO), file, kSubInput, "0\n1\n", "linecheck-each: seek error: Input/output error\n", static_cast<off_t>(kSubInput.size())}},
  });
  // clang-format on
}

TEST_F(CallFaults, LinecheckMustTellWhatItsOutputIs) {
  ExpectRuns(
      {{"output stat fails", kLinecheck, FailedStats(1, EIO), InputFrom::kFile, kLineInput, "",
        Report("EInOutError", kAtOutputCheck, IoError(kNoOutputHandle)), kFirstBlockEnd}});
}

// Every read of other than 128 bytes fails: of a file, linecheck tries a
// failed block read again as a read of 128 bytes, and of a pipe, whose
// look promised more, it does not.
TEST_F(CallFaults, OnlyAFilesFailedBlockReadIsTriedAgainAs128Bytes) {
  const std::vector<CallFault> faults =
      FailedReads(0, ArgTest::Op::kNe, static_cast<std::uint32_t>(kLinecheckReadSize), EIO);
  const std::string long_line = Repeat("KA", 500) + "B\n";
  // clang-format off
  ExpectRuns({
      {"file", kLinecheck, faults, InputFrom::kFile, kLineInput, "3\r\n", "", kFirstBlockEnd},
      {"pipe, line end in the first block", kLinecheck, faults, InputFrom::kPipe, kLineInput, "3\r\n", ""},
      {"pipe, line end further on", kLinecheck, faults, InputFrom::kPipe, long_line, "", Report("EInOutError", kAtInputCheck, IoError(ConsoleError(EIO)))},
  });
  // clang-format on
}

// EPIPE from a read is a broken pipe, which ends the input of the line
// programs; from a write it would be a failure.
TEST_F(CallFaults, AReadErrorIsARead) {
  const std::vector<CallFault> faults = FailedReads(0, ArgTest::Op::kGt, 0, EPIPE);
  const auto pipe = InputFrom::kPipe;
  // clang-format off
  ExpectRunOfEveryProgram({
      {"wordcheck", {"", {}, faults, pipe, kWordInput, "", "wordcheck: read error: Broken pipe\n"}},
      {"linecheck", {"", {}, faults, pipe, kLineInput, "0\r\n", ""}},
      {"linecheck-each", {"", {}, faults, pipe, "KAB\nK\n", "", ""}},
  });
  // clang-format on
}

// With the file it runs unreadable (the link /proc/self/exe fails to
// read), linecheck's report names the program by the base of its argv[0],
// whatever that is.
TEST_F(CallFaults, WithoutItsFileTheReportNamesArgv0) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reads the link too as the program starts, and says so on "
                    "standard error when it cannot";
  }
  ChildSetup other_name = kLinecheck;
  other_name.argv = {TempFolder() + "/other-name"};
  other_name.program = PathOf("linecheck");
  std::vector<CallFault> faults = FailedCalls(system_calls::kReadLink, {}, ENOENT);
  const std::vector<CallFault> read = FailedReads(0, ArgTest::Op::kGt, 0, EIO);
  faults.insert(faults.end(), read.begin(), read.end());
  ExpectRuns({{"another name", other_name, faults, InputFrom::kPipe, kLineInput, "",
               Report("EInOutError", kAtInputCheck, IoError(ConsoleError(EIO)), "other-name")}});
}

}  // namespace
