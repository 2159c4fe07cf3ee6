#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/child_process.h"

// Expectations shared by the black-box tests of the programs.

// A program of the file `programs`, by its name, and the path of the
// build's program under test.
struct ProgramUnderTest {
  const char* name;
  const char* path;
};
// Every program of that list, in its order: the build hands it over.
inline constexpr ProgramUnderTest kProgramsUnderTest[] = {PROGRAMS_UNDER_TEST};

// The path of the listed program `name`; a name the list lacks fails the
// test, named, and gives "".
std::string PathOf(const std::string& name);

// linecheck's failure report: the exception `kind` at `location`, with the
// error's `text`, naming the program's file, which on Windows is the .exe.
inline const std::string kLinecheckModule = kWindowsPrograms ? "linecheck.exe" : "linecheck";
std::string Report(const std::string& kind, const std::string& location, const std::string& text,
                   const std::string& module = kLinecheckModule);
// The locations the report gives for each kind of failure.
inline constexpr const char* kAtInputCheck = "00401A10";
inline constexpr const char* kAtOutputCheck = "00401B20";
inline constexpr const char* kAtAllocation = "00401C30";
// The codes the report gives when standard input is not open, and when
// standard output is not open or of a kind the system cannot tell.
inline constexpr std::uint32_t kNoInputHandle = 104;
inline constexpr std::uint32_t kNoOutputHandle = 105;
// The report's text for the console error `code`.
std::string IoError(std::uint32_t code);

// The program at `path`, its standard streams as ChildSetup has them.
ChildSetup ProgramAt(const std::string& path);

// Runs `run(program, its case)` for each listed program, with its case of
// `cases`, keyed by the program's name: a program without a case there
// fails the test, named, as does a case of a program the list lacks.
template <class Case, class Run>
void ForEveryProgram(const std::map<std::string, Case>& cases, Run run) {
  for (const ProgramUnderTest& program : kProgramsUnderTest) {
    SCOPED_TRACE(program.name);
    const auto found = cases.find(program.name);
    if (found == cases.end()) {
      ADD_FAILURE() << program.name << ", of the list of programs, has no case here";
      continue;
    }
    run(ProgramAt(program.path), found->second);
  }
  for (const auto& [name, unused] : cases) PathOf(name);
}

// The run wrote `answer` and nothing else, and succeeded.
void ExpectAnswer(const ChildResult& result, const std::string& answer);

struct AnswerCase {
  const char* what;
  std::string input;
  std::string output;
};
enum class InputFrom { kPipe, kFile };

// Runs `program` on each case's input, given through a pipe or as a file.
void ExpectAnswers(const ChildSetup& program, const std::vector<AnswerCase>& cases, InputFrom from);

struct FaultCase {
  const char* what;
  ChildSetup setup;
  std::string err;
};

// Each run (on "KAB\n" unless its input is set up otherwise) wrote nothing
// on standard output, exactly `err` on standard error, and exited with 1.
void ExpectFailures(std::vector<FaultCase>& cases);

// The Windows program of `program`, started by tests/start_without_stream.c
// in `mode`: without its standard "input" or "output" (a NULL handle, which
// wine, unlike a closed descriptor, hands on as it is), with its output a
// pipe made by CreatePipe whose reader has gone ("reader-gone"), or with
// its input one that carries the setup's input and then ends
// ("windows-pipe").
ChildSetup StartedWith(const ChildSetup& program, const char* mode);

// With standard input, then standard output closed (for Windows programs,
// started without it), the run fails with `input_closed`, then
// `output_closed`.
void ExpectClosedStreamFailures(const ChildSetup& program, const std::string& input_closed,
                                const std::string& output_closed);

// Windows programs only: through a pipe made by CreatePipe, whose end is
// ERROR_BROKEN_PIPE, the program answers `input` with `answer`; to one
// whose reader has gone, where a write fails with ERROR_NO_DATA, it fails
// with `reader_gone` alone.
void ExpectWindowsPipes(const ChildSetup& program, const std::string& input,
                        const std::string& answer, const std::string& reader_gone);

// The answer to "KAB" comes while the writer keeps the pipe open, blocking
// or not: the program ends without waiting for more input.
void ExpectAnswerWithoutWaiting(const ChildSetup& program, const std::string& answer);

// With standard output a pipe whose reader has gone, and its input kept
// open, `program` ends at once on "KAB\n" without a word: by SIGPIPE where
// that signal is at its default, and with status 1 where it is ignored and
// on Windows.
void ExpectQuietEndWithoutReader(const ChildSetup& program);

// Run with options, "-" and the name of a file that does not exist as its
// arguments, `program` answers "KAB\n" from standard input with `answer`,
// as without them: it takes no options and opens no file it is named.
void ExpectArgumentsIgnored(const ChildSetup& program, const std::string& answer);

// Runs `program` with each of `pieces` written once it waits for input,
// and expects that it waited each time.
ChildResult RunFedInPieces(const ChildSetup& program, const std::vector<std::string>& pieces);

// Fed `pieces` that way, through a pipe and through a non-blocking one, the
// program answers `answer`.
void ExpectWaitsForInput(const ChildSetup& program, const std::vector<std::string>& pieces,
                         const std::string& answer);

// Runs `program` on a 128 MiB word under a 64 MiB address-space limit, too
// little to hold it, from a file and through a pipe: each run fails with
// exactly `err`.
void ExpectOutOfMemoryFailure(const ChildSetup& program, const std::string& err);

// Runs `program` on an empty non-blocking pipe that stays open. Once it
// waits for input in poll, its limit of open files drops to none and it is
// woken, so that poll fails (EINVAL) each time it is called again: the run
// must then fail with exactly `err`, not wait on or spin.
void ExpectFailedWaitFailure(const ChildSetup& program, const std::string& err);
