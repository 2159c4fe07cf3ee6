#include "tests/black_box.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "tests/words.h"

std::string Report(const std::string& kind, const std::string& location, const std::string& text,
                   const std::string& module) {
  // With kind "EInOutError", location "00401A10", text "I/O error 104" and module "linecheck" this
  // gives "Exception EInOutError in module linecheck at 00401A10.", CRLF, "I/O error 104.", then
  // two more CRLFs. The full stops are added here, so `text` must come without one.
  return "Exception " + kind + " in module " + module + " at " + location + ".\r\n" + text +
         ".\r\n\r\n";
}

std::string IoError(std::uint32_t code) { return "I/O error " + std::to_string(code); }

std::string PathOf(const std::string& name) {
  for (const ProgramUnderTest& program : kProgramsUnderTest) {
    if (program.name == name) return program.path;
  }
  ADD_FAILURE() << name << " is not in the list of programs";
  return "";
}

ChildSetup ProgramAt(const std::string& path) {
  ChildSetup setup;
  setup.argv = {path};
  return setup;
}

void ExpectAnswer(const ChildResult& result, const std::string& answer) {
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.out, answer);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 0);
}

void ExpectAnswers(const ChildSetup& program, const std::vector<AnswerCase>& cases,
                   InputFrom from) {
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    ChildSetup setup = program;
    if (from == InputFrom::kPipe) {
      setup.input = c.input;
      ExpectAnswer(RunChild(setup), c.output);
    } else {
      // Given carries only the descriptor's number, so the file and its descriptor must both
      // outlive the run.
      TempFile file(c.input);
      const Descriptor input = OpenFile(file.path());
      setup.input_is = Given{input.fd()};
      ExpectAnswer(RunChild(setup), c.output);
    }
  }
}

void ExpectFailures(std::vector<FaultCase>& cases) {
  for (FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A case fed through a pipe has its own input replaced here, which is why `cases` is not
    // const. Given or closed input is left alone.
    if (std::holds_alternative<FedPipe>(c.setup.input_is)) c.setup.input = "KAB\n";
    const ChildResult result = RunChild(c.setup);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code, 1);
  }
}

ChildSetup StartedWith(const ChildSetup& program, [[maybe_unused]] const char* mode) {
  ChildSetup setup = program;
#if defined(CHILD_START_WITHOUT_STREAM)
  std::string windows_path = "Z:" + program.argv[0];
  std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
  setup.program = CHILD_START_WITHOUT_STREAM;
  setup.argv = {"start_without_stream", mode, '"' + windows_path + '"'};
#endif
  return setup;
}

void ExpectClosedStreamFailures(const ChildSetup& program, const std::string& input_closed,
                                const std::string& output_closed) {
  std::vector<FaultCase> cases = {
      {.what = "input is closed", .setup = program, .err = input_closed},
      {.what = "output is closed", .setup = program, .err = output_closed},
  };
  if (kWindowsPrograms) {
    cases[0].setup = StartedWith(program, "input");
    cases[1].setup = StartedWith(program, "output");
  } else {
    cases[0].setup.input_is = Closed{};
    cases[1].setup.output_is = Closed{};
  }
  ExpectFailures(cases);
}

void ExpectWindowsPipes(const ChildSetup& program, const std::string& input,
                        const std::string& answer, const std::string& reader_gone) {
  ChildSetup fed = StartedWith(program, "windows-pipe");
  fed.input = input;
  ExpectAnswer(RunChild(fed), answer);
  std::vector<FaultCase> cases = {
      {.what = "output to a Windows pipe whose reader has gone",
       .setup = StartedWith(program, "reader-gone"),
       .err = reader_gone},
  };
  ExpectFailures(cases);
}

void ExpectAnswerWithoutWaiting(const ChildSetup& program, const std::string& answer) {
  for (const bool nonblocking : {false, true}) {
    SCOPED_TRACE(nonblocking ? "non-blocking input" : "blocking input");
    // The input is there before the program starts, and the test keeps
    // the pipe's writing end: a program that waits for more is found
    // waiting, and one that answers ends while the writer is still open.
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const std::string input = "KAB\nmore to come";
    ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    if (nonblocking) {
      ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    }
    ChildSetup setup = program;
    setup.input_is = Given{fds[0]};
    StartedChild child(setup);
    EXPECT_FALSE(child.WaitUntilWaitingForInput()) << "it waited for more than the first line";
    ExpectAnswer(child.Finish(), answer);
    close(fds[0]);
    close(fds[1]);
  }
}

void ExpectQuietEndWithoutReader(const ChildSetup& program) {
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE at its default");
    ChildSetup setup = program;
    setup.input = "KAB\n";
    setup.input_is = FedPipe{.kept_open = true};
    setup.output_is = PipedWithoutReader{};
    setup.sigpipe_ignored = ignored;
    const ChildResult result = RunChild(setup);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.err, "");
    if (ignored || kWindowsPrograms) {
      EXPECT_EQ(result.exit_code, 1);
    } else {
      EXPECT_EQ(result.signal, SIGPIPE);
    }
  }
}

void ExpectArgumentsIgnored(const ChildSetup& program, const std::string& answer) {
  ChildSetup setup = program;
  setup.argv.insert(setup.argv.end(), {"--help", "-v", "-", TempFolder() + "/no-such-file"});
  setup.input = "KAB\n";
  ExpectAnswer(RunChild(setup), answer);
}

// Finish still sends `program.input` after the pieces, so that should be empty, and then closes
// the pipe unless it is kept open.
ChildResult RunFedInPieces(const ChildSetup& program, const std::vector<std::string>& pieces) {
  StartedChild child(program);
  for (const std::string& piece : pieces) {
    // Without this wait, two pieces could gather in the pipe and be taken by a single read.
    EXPECT_TRUE(child.WaitUntilWaitingForInput()) << "it did not wait before " << piece;
    child.Write(piece);
  }
  return child.Finish();
}

void ExpectWaitsForInput(const ChildSetup& program, const std::vector<std::string>& pieces,
                         const std::string& answer) {
  for (const bool nonblocking : {false, true}) {
    SCOPED_TRACE(nonblocking ? "non-blocking input" : "blocking input");
    ChildSetup setup = program;
    setup.input_is = FedPipe{.nonblocking = nonblocking};
    ExpectAnswer(RunFedInPieces(setup, pieces), answer);
  }
}

void ExpectOutOfMemoryFailure(const ChildSetup& program, const std::string& err) {
  // GTEST_SKIP returns from this helper only; the calling test goes on after the call.
  if (kAddressSanitizer) GTEST_SKIP() << "needs an address-space limit";
  if (kWindowsPrograms) GTEST_SKIP() << "wine cannot start under an address-space limit";
  if (kEmulated) GTEST_SKIP() << kLimitUnderEmulator;
  const auto expect_failure = [&err](const ChildResult& result) {
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.exit_code, 1);
  };
  // 2 characters times 67,108,864 make 134,217,728 bytes, twice the limit below, with no line end.
  const std::string word = Repeat("KA", 64 << 20);
  ChildSetup setup = program;
  // The limit is set in the child after the fork, so the test itself can still hold the word.
  setup.address_space_limit = 64 << 20;
  {
    SCOPED_TRACE("from a file");
    TempFile file(word);
    const Descriptor input = OpenFile(file.path());
    ChildSetup from_file = setup;
    from_file.input_is = Given{input.fd()};
    expect_failure(RunChild(from_file));
  }
  SCOPED_TRACE("through a pipe");
  setup.input = word;
  // The program may exit with most of the word unwritten; Finish then just closes its end of the
  // pipe and collects the result.
  expect_failure(RunChild(setup));
}

void ExpectFailedWaitFailure(const ChildSetup& program, const std::string& err) {
  if (kWindowsPrograms) GTEST_SKIP() << "the programs wait through wine's own calls there";
  if (kAddressSanitizer)
    GTEST_SKIP() << "the leak check at exit opens files, which the limit forbids";
  if (kCoverageCounters) {
    GTEST_SKIP() << "the coverage counters are written at exit to files, which the limit forbids";
  }
  ChildSetup setup = program;
  setup.input_is = FedPipe{.nonblocking = true, .kept_open = true};
  StartedChild child(setup);
  ASSERT_TRUE(child.WaitUntilWaitingForInput());
  const rlimit none{0, 0};
  ASSERT_EQ(prlimit(child.pid(), RLIMIT_NOFILE, &none, nullptr), 0);
  // poll checks the limit as it starts, and a stopped wait starts again
  // once continued.
  ASSERT_EQ(kill(child.pid(), SIGSTOP), 0);
  siginfo_t state;
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child.pid()), &state, WSTOPPED | WEXITED | WNOWAIT), 0);
  ASSERT_EQ(kill(child.pid(), SIGCONT), 0);
  const ChildResult result = child.Finish();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, err);
  EXPECT_EQ(result.exit_code, 1);
}
