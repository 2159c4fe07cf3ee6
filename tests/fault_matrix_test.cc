// Both programs run under strace, which fails one system call at a time, at
// every position of that call that belongs to the program, and fails every
// allocation from each of the program's own on. A clean traced run of each
// scenario tells which positions exist and what each call was; the call
// table tells each call's role from its descriptor and arguments, and the
// outcome table gives the outcome of each fault in each role: what the
// program writes, how it ends and where it leaves its input.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/black_box.h"
#include "tests/child_process.h"
#include "tests/console_errors.h"
#include "tests/strace_run.h"
#include "tests/system_calls.h"
#include "tests/words.h"

namespace {

// A program by its name in the list of programs (black_box.h), which
// FaultMatrixTables.EveryProgramHasScenariosAndRows holds the tables to.
using Program = std::string;
const Program kWordcheck = "wordcheck";
const Program kLinecheck = "linecheck";
const Program kLinecheckEach = "linecheck-each";

// How standard input reaches the program.
enum class Feed {
  kPipe,  // a pipe that holds all of the input, its writer gone
  kFile,
  // Empty until the program waits for it, then all of the input at once.
  kPipeLate,
  kNonblockingPipeLate,
  kNonblockingSocketLate,  // a stream with no offset and no look into it
};

// Where standard output goes.
enum class Sink {
  kPipe,
  kFullDevice,           // /dev/full: a run that fails anyway, for the report's own faults
  kFullNonblockingPipe,  // full until the program waits to write to it
};

struct Scenario {
  const char* name;
  Program program;
  std::string input;
  std::string answer;
  Feed feed;
  Sink sink = Sink::kPipe;
};

// A call of the clean traced run, where the call table tells its role.
struct Site {
  const OwnCall& call;
  const Scenario& scenario;
  const SystemCall* previous;           // the call traced before it, when the table has it
  const std::vector<OwnCall>& earlier;  // the program's own calls before it

  bool On(const char* target) const { return call.target == target; }
  bool OnStandardStream() const { return On("0") || On("1") || On("2"); }
  const std::string& Arg(std::size_t i) const { return call.args.at(i); }
};

struct Fault {
  const char* name;
  int error;  // 0: a short write
};

// One way the program uses a call, and how a call is told to be that use.
struct RoleRule {
  const char* role;
  bool (*is)(const Site&);
  // The scenarios whose runs must show the role, if the outcome table has
  // the program's outcomes for it: a program that no longer checks its
  // output, probes a file, gives back what it read past or waits for a
  // stream would otherwise lose those calls from the plan, and their
  // faults with them. Null: none must.
  bool (*made_in)(const Scenario&) = nullptr;
};

// A call of the table, its faults and roles.
struct CallEntry {
  const SystemCall& call;
  std::vector<Fault> faults;  // tried at each of its positions
  // A call is the first role whose rule holds. A call on descriptors 0-2
  // that none holds for is unknown, a failure; any other is not the
  // program's own (the loader's, the coverage counters').
  std::vector<RoleRule> roles;
};

// A fault of errno 0 skips the call and reports success: a short write of
// one byte that never reached its stream.
const Fault kShortWrite{"short write", 0};

bool IsBlockRead(const Site& c) {
  return c.scenario.program == kLinecheck && c.scenario.feed == Feed::kFile &&
         std::stoull(c.Arg(2)) > kLinecheckReadSize;
}

bool Always(const Scenario&) { return true; }

// A break that brk is asked for or gave, as a number; 0 for none (NULL).
std::uint64_t BreakOf(const std::string& address) {
  return address == "NULL" ? 0 : std::stoull(address, nullptr, 16);
}

// A move of the heap's end to where it already reached or below: memory
// given back as it is freed.
bool TrimsTheHeap(const Site& c) {
  std::uint64_t highest = 0;
  for (const OwnCall& call : c.earlier) {
    if (system_calls::kBrk.HasForm(call.syscall)) {
      highest = std::max(highest, static_cast<std::uint64_t>(call.result));
    }
  }
  const std::uint64_t asked = BreakOf(c.Arg(0));
  return asked != 0 && asked <= highest;
}

bool FromFile(const Scenario& s) { return s.feed == Feed::kFile; }

// A file has bytes to give back after the word or the first line; of
// linecheck-each, which reads to the end, only after a SUB.
bool GivesBack(const Scenario& s) {
  return FromFile(s) && (s.program != kLinecheckEach || s.input.find('\x1a') != std::string::npos);
}

// linecheck-each widens a pipe it reads.
bool ReadsAPipe(const Scenario& s) {
  return s.program == kLinecheckEach && (s.feed == Feed::kPipe || s.feed == Feed::kPipeLate ||
                                         s.feed == Feed::kNonblockingPipeLate);
}

// The call table: each system call the matrix faults.
const std::vector<CallEntry>& Calls() {
  using namespace system_calls;
  const std::vector<Fault> stream = {
      {"EINTR", EINTR}, {"EAGAIN", EAGAIN}, {"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EPIPE", EPIPE}};
  std::vector<Fault> write = stream;
  write.push_back(kShortWrite);
  // Each of the program's own allocations, from the first on: the boundary
  // of OwnCalls is what keeps the loader's and the C library's start-up
  // ones out.
  const std::vector<RoleRule> allocation = {{"allocation", [](const Site&) { return true; }}};
  // clang-format off
  static const std::vector<CallEntry> calls = {
      {.call = kRead, .faults = stream, .roles = {
          {"block read", [](const Site& c) { return c.On("0") && IsBlockRead(c); }},
          {"input read", [](const Site& c) { return c.On("0"); }},
          // The copy that tee made, read from the private pipe right after
          // it (tee shows the pipe's other end).
          {"private pipe read", [](const Site& c) { return c.previous == &kTee && !c.OnStandardStream(); }}}},
      {.call = kWrite, .faults = write, .roles = {
          {"output write", [](const Site& c) { return c.On("1"); }},
          {"report write", [](const Site& c) { return c.On("2"); }}}},
      {.call = kFileFlags, .faults = {{"EBADF", EBADF}}, .roles = {
          {"input handle check", [](const Site& c) { return c.On("0") && c.Arg(1) == "F_GETFL"; }, Always},
          {"output handle check", [](const Site& c) { return c.On("1") && c.Arg(1) == "F_GETFL"; }, Always},
          {"error handle check", [](const Site& c) { return c.On("2") && c.Arg(1) == "F_GETFL"; }},
          {"pipe widening", [](const Site& c) { return c.On("0") && c.Arg(1) == "F_SETPIPE_SZ"; }, ReadsAPipe}}},
      {.call = kStat, .faults = {{"EIO", EIO}}, .roles = {
          {"input stat", [](const Site& c) { return c.On("0"); }},
          {"output stat", [](const Site& c) { return c.On("1"); }, Always}}},
      {.call = kSeek, .faults = {{"ESPIPE", ESPIPE}, {"EINVAL", EINVAL}}, .roles = {
          {"input probe", [](const Site& c) { return c.On("0") && c.Arg(1) == "0" && c.Arg(2) == "SEEK_CUR"; }, FromFile},
          {"give-back", [](const Site& c) { return c.On("0") && c.Arg(1).starts_with('-') && c.Arg(2) == "SEEK_CUR"; }, GivesBack}}},
      {.call = kReadLink, .faults = {{"ENOENT", ENOENT}}, .roles = {
          {"program-name lookup", [](const Site& c) { return c.On("\"/proc/self/exe\""); }}}},
      {.call = kTee, .faults = {{"EINTR", EINTR}, {"EAGAIN", EAGAIN}, {"EINVAL", EINVAL}}, .roles = {
          {"tee", [](const Site&) { return true; }}}},
      // poll fails with EINVAL when the limit of open files is below its
      // one descriptor.
      {.call = kPoll, .faults = {{"EINTR", EINTR}, {"EINVAL", EINVAL}, {"ENOMEM", ENOMEM}}, .roles = {
          {"look wait", [](const Site& c) { return c.On("0") && c.previous == &kTee; },
           [](const Scenario& s) { return s.feed == Feed::kPipeLate; }},
          {"input wait", [](const Site& c) { return c.On("0"); },
           [](const Scenario& s) { return s.feed == Feed::kNonblockingPipeLate || s.feed == Feed::kNonblockingSocketLate; }},
          {"output wait", [](const Site& c) { return c.On("1"); },
           [](const Scenario& s) { return s.sink == Sink::kFullNonblockingPipe; }}}},
      // The allocator falls back from one to another, so that one of them
      // failed is no failed allocation: they fail together, from each of
      // the program's own on (AllocationsFailFromEachOn).
      {.call = kBrk, .faults = {{"ENOMEM", ENOMEM}}, .roles = {
          {"heap trim", TrimsTheHeap},
          allocation.front()}},
      {.call = kMap, .faults = {{"ENOMEM", ENOMEM}}, .roles = allocation},
      {.call = kRemap, .faults = {{"ENOMEM", ENOMEM}}, .roles = allocation},
  };
  // clang-format on
  return calls;
}

const CallEntry* EntryOf(const std::string& syscall) {
  for (const CallEntry& entry : Calls()) {
    if (entry.call.HasForm(syscall)) return &entry;
  }
  return nullptr;
}

bool Grows(const CallEntry& entry) { return entry.call.effect == Effect::kGrows; }

// strace's names for the calls of `entries`, every form of each.
std::vector<std::string> NamesOf(const std::vector<const CallEntry*>& entries) {
  std::vector<std::string> names;
  for (const CallEntry* entry : entries) {
    const std::vector<std::string> forms = entry->call.Names();
    names.insert(names.end(), forms.begin(), forms.end());
  }
  return names;
}

// The entries that `keep` holds for.
std::vector<const CallEntry*> Entries(bool (*keep)(const CallEntry&)) {
  std::vector<const CallEntry*> kept;
  for (const CallEntry& entry : Calls()) {
    if (keep(entry)) kept.push_back(&entry);
  }
  return kept;
}

enum class Kind {
  kUnchanged,     // as the run without the fault
  kByteSkipped,   // as without the fault, less the one byte strace skipped
  kWriteIgnored,  // as without the fault, less what that write would have written
  kInputEnds,     // as if the input had ended before this read
  kMessage,       // one line: "wordcheck: <what>: <strerror text>", linecheck-each's alike
  kReport,        // linecheck's report
  kNoReport,      // exit status 1 and nothing on standard error
  // The manual's answer to no memory: wordcheck's "wordcheck: memory
  // exhausted", linecheck's EOutOfMemory report.
  kOutOfMemory,
};

struct Outcome {
  Kind kind;
  const char* what = "";   // the message's failure, or the report's location
  std::uint32_t code = 0;  // the report's code; 0 maps the fault's errno
};

// Where the run leaves its input: a file's offset, or how much of a pipe a
// later reader no longer gets.
enum class Left {
  kAsClean,  // where the run without the fault left it
  kAtCall,   // where it stood when the faulted call was made
  // A 128-byte read past where it stood at the call: linecheck reads the
  // block into a spare one of its own, which shows whether the line needs
  // the memory at all.
  kReadPastCall,
  kUnpromised,  // a probe that fails may make it read in other steps
};

const Outcome kUnchanged{Kind::kUnchanged};
const Outcome kAtInput{Kind::kReport, kAtInputCheck};
const Outcome kAtOutput{Kind::kReport, kAtOutputCheck};

struct Row {
  std::vector<Program> programs;
  std::vector<std::string> roles;
  std::vector<std::string> faults;  // empty: every fault tried on the call
  Outcome outcome;
  Left left;
};

const std::vector<Row>& Outcomes() {
  using enum Left;
  const Program& w = kWordcheck;
  const Program& l = kLinecheck;
  const Program& e = kLinecheckEach;
  const std::vector<std::string> failures = {"EIO", "ENOSPC", "EPIPE"};
  const std::vector<std::string> seek = {"ESPIPE", "EINVAL"};
  const std::vector<std::string> wait = {"EINVAL", "ENOMEM"};
  const std::vector<std::string> any = {};
  // clang-format off
  static const std::vector<Row> rows = {
      // Retried, and a short write is finished.
      {.programs = {w, l, e}, .roles = {"input read", "block read", "output write", "report write", "input wait", "output wait"}, .faults = {"EINTR", "EAGAIN"}, .outcome = kUnchanged, .left = kAsClean},
      {.programs = {w, l, e}, .roles = {"output write", "report write"}, .faults = {"short write"}, .outcome = {Kind::kByteSkipped}, .left = kAsClean},
      // A failed report is no reason for another.
      {.programs = {w, l, e}, .roles = {"report write"}, .faults = failures, .outcome = {Kind::kWriteIgnored}, .left = kAsClean},

      {.programs = {w}, .roles = {"input read"}, .faults = failures, .outcome = {Kind::kMessage, "read error"}, .left = kAtCall},
      {.programs = {w}, .roles = {"input wait"}, .faults = wait, .outcome = {Kind::kMessage, "read error"}, .left = kAtCall},
      {.programs = {w}, .roles = {"output write"}, .faults = {"EIO", "ENOSPC"}, .outcome = {Kind::kMessage, "write error"}, .left = kAsClean},
      // A reader that has gone ends it without a message.
      {.programs = {w}, .roles = {"output write"}, .faults = {"EPIPE"}, .outcome = {Kind::kNoReport}, .left = kAsClean},
      {.programs = {w}, .roles = {"output wait"}, .faults = wait, .outcome = {Kind::kMessage, "write error"}, .left = kAsClean},
      // A probe that fails only makes it read less at a time.
      {.programs = {w}, .roles = {"input probe", "input stat"}, .faults = any, .outcome = kUnchanged, .left = kUnpromised},
      {.programs = {w}, .roles = {"give-back"}, .faults = seek, .outcome = {Kind::kMessage, "seek error"}, .left = kAtCall},

      {.programs = {l}, .roles = {"input read"}, .faults = {"EIO", "ENOSPC"}, .outcome = kAtInput, .left = kAtCall},
      {.programs = {l}, .roles = {"input read"}, .faults = {"EPIPE"}, .outcome = {Kind::kInputEnds}, .left = kAtCall},
      {.programs = {l}, .roles = {"input wait"}, .faults = wait, .outcome = kAtInput, .left = kAtCall},
      // Block reads and the look are an optimisation: a failure there falls
      // back to plain 128-byte reads.
      {.programs = {l}, .roles = {"block read", "private pipe read", "tee", "look wait", "input stat", "input probe"}, .faults = any, .outcome = kUnchanged, .left = kAsClean},
      {.programs = {l}, .roles = {"give-back"}, .faults = seek, .outcome = kAtInput, .left = kAtCall},
      {.programs = {l}, .roles = {"output write"}, .faults = failures, .outcome = kAtOutput, .left = kAsClean},
      {.programs = {l}, .roles = {"output wait"}, .faults = wait, .outcome = kAtOutput, .left = kAsClean},
      {.programs = {l}, .roles = {"input handle check"}, .faults = any, .outcome = {Kind::kReport, kAtInputCheck, kNoInputHandle}, .left = kAtCall},
      {.programs = {l}, .roles = {"output handle check", "output stat"}, .faults = any, .outcome = {Kind::kReport, kAtOutputCheck, kNoOutputHandle}, .left = kAsClean},
      {.programs = {l}, .roles = {"error handle check"}, .faults = any, .outcome = {Kind::kNoReport}, .left = kAsClean},
      // The name then comes from argv[0], which says the same.
      {.programs = {l}, .roles = {"program-name lookup"}, .faults = any, .outcome = kUnchanged, .left = kAsClean},
      // The C library takes it in its stride, and a later allocation fails
      // instead, if there is one.
      {.programs = {w, l, e}, .roles = {"heap trim"}, .faults = any, .outcome = kUnchanged, .left = kAsClean},
      // Nothing is answered from a line or word that did not fit.
      {.programs = {w}, .roles = {"allocation"}, .faults = any, .outcome = {Kind::kOutOfMemory}, .left = kAtCall},
      {.programs = {l}, .roles = {"allocation"}, .faults = any, .outcome = {Kind::kOutOfMemory}, .left = kReadPastCall},

      // linecheck-each writes the answers of the lines before a failure
      // first; it reads to the end, so where a failed write leaves its
      // input is not promised.
      {.programs = {e}, .roles = {"input read"}, .faults = {"EIO", "ENOSPC"}, .outcome = {Kind::kMessage, "read error"}, .left = kAtCall},
      {.programs = {e}, .roles = {"input read"}, .faults = {"EPIPE"}, .outcome = {Kind::kInputEnds}, .left = kAtCall},
      // The line that the SUB ended is answered first.
      {.programs = {e}, .roles = {"give-back"}, .faults = seek, .outcome = {Kind::kMessage, "seek error"}, .left = kAtCall},
      {.programs = {e}, .roles = {"input wait"}, .faults = wait, .outcome = {Kind::kMessage, "read error"}, .left = kAtCall},
      {.programs = {e}, .roles = {"input handle check"}, .faults = any, .outcome = {Kind::kMessage, "read error"}, .left = kAtCall},
      {.programs = {e}, .roles = {"output write"}, .faults = {"EIO", "ENOSPC"}, .outcome = {Kind::kMessage, "write error"}, .left = kUnpromised},
      // A reader that has gone ends it without a message.
      {.programs = {e}, .roles = {"output write"}, .faults = {"EPIPE"}, .outcome = {Kind::kNoReport}, .left = kUnpromised},
      {.programs = {e}, .roles = {"output wait"}, .faults = wait, .outcome = {Kind::kMessage, "write error"}, .left = kUnpromised},
      {.programs = {e}, .roles = {"output handle check"}, .faults = any, .outcome = {Kind::kMessage, "write error"}, .left = kUnpromised},
      // A probe that fails only makes it write its answers before each read,
      // and keep what it read past a SUB, as of a pipe.
      {.programs = {e}, .roles = {"input probe"}, .faults = any, .outcome = kUnchanged, .left = kUnpromised},
      {.programs = {e}, .roles = {"input stat"}, .faults = any, .outcome = kUnchanged, .left = kAsClean},
      // A pipe left as narrow as it was is read as it is.
      {.programs = {e}, .roles = {"pipe widening"}, .faults = any, .outcome = kUnchanged, .left = kAsClean},
  };
  // clang-format on
  return rows;
}

template <typename T>
bool Holds(const std::vector<T>& values, const T& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

const Row* Find(Program program, const std::string& role, const Fault& fault) {
  for (const Row& row : Outcomes()) {
    if (Holds(row.programs, program) && Holds(row.roles, role) &&
        (row.faults.empty() || Holds(row.faults, std::string(fault.name)))) {
      return &row;
    }
  }
  return nullptr;
}

struct RunOutput {
  std::string out;
  std::string err;
  int exit_code = 0;
  long long taken = -1;  // bytes the run took from its input; -1 when not promised
  bool operator==(const RunOutput&) const = default;
};

void PrintTo(const RunOutput& run, std::ostream* out) {
  *out << "exit status " << run.exit_code << ", out " << testing::PrintToString(run.out) << ", err "
       << testing::PrintToString(run.err) << ", input left after " << run.taken << " bytes";
}

// The message or report of a failure, with the fault's errno, which
// `code_of` turns into linecheck's code: ConsoleError, or ConsoleWriteError
// for a failed write.
RunOutput Failure(Program program, const Outcome& outcome, int error,
                  std::uint32_t (*code_of)(int)) {
  if (outcome.kind == Kind::kNoReport) return {"", "", 1};
  if (outcome.kind == Kind::kOutOfMemory) {
    return {"",
            program == kWordcheck ? "wordcheck: memory exhausted\n"
                                  : Report("EOutOfMemory", kAtAllocation, "Out of memory"),
            1};
  }
  if (program != kLinecheck) {
    return {"", program + ": " + outcome.what + ": " + std::strerror(error) + "\n", 1};
  }
  const std::uint32_t code = outcome.code != 0 ? outcome.code : code_of(error);
  return {"", Report("EInOutError", outcome.what, IoError(code)), 1};
}

// The answer of linecheck, or linecheck-each's answers, for `input`, for
// the runs whose input ends early.
std::string AnswerTo(Program program, const std::string& input) {
  if (program == kLinecheck) {
    return std::to_string(ErrWordByDefinition(LineByDefinition(input).line)) + "\r\n";
  }
  std::string answers;
  for (const std::string& line : EveryLineByDefinition(input)) {
    answers += std::to_string(ErrWordByDefinition(line)) + "\n";
  }
  return answers;
}

// What follows the word or line, so that there is something to give back.
const std::string kRest = Repeat("more\n", 60);

std::vector<Scenario> Scenarios() {
  using enum Feed;
  struct Input {
    const char* name;
    Program program;
    std::string input;
    std::string answer;
  };
  const Input inputs[] = {
      {"short_word", kWordcheck, "KAB\n" + kRest, "3\n"},
      {"word_over_three_reads", kWordcheck, Repeat("KA", 65536) + "B\n" + kRest, "131073\n"},
      {"cr_lf_at_byte_128", kWordcheck, kFirstRead + "\r\n" + kRest, "0\n"},
      {"short_word", kLinecheck, "KAB\n" + kRest, "3\r\n"},
      // It breaks in the second read, so each read that ends the input
      // early has its own answer.
      {"word_over_four_reads", kLinecheck,
       Repeat("KA", 100) + "B" + Repeat("KA", 100) + "\n" + kRest, "201\r\n"},
      {"cr_lf_at_byte_128", kLinecheck, kFirstRead + "\r\n" + kRest, "0\r\n"},
      {"short_word", kLinecheckEach, "KAB\n" + kRest, AnswerTo(kLinecheckEach, "KAB\n" + kRest)},
      // A SUB, and bytes after it for a file to give back.
      {"sub_then_more", kLinecheckEach, "KA\nK\x1aKKKK\n" + kRest, "0\n1\n"},
      // Long enough that its buffer is moved to a mapping of its own, and
      // that mapping then grown.
      {"word_of_400_kb", kWordcheck, Repeat("KA", 200000) + "B\n" + kRest, "400001\n"},
      {"word_of_400_kb", kLinecheck, Repeat("KA", 200000) + "B\n" + kRest, "400001\r\n"},
  };
  std::vector<Scenario> scenarios;
  for (const Input& in : inputs) {
    const bool short_word = std::string(in.name) == "short_word";
    for (const Feed feed : {kPipe, kFile}) {
      scenarios.push_back({in.name, in.program, in.input, in.answer, feed});
      if (short_word) {
        scenarios.push_back({in.name, in.program, in.input, in.answer, feed, Sink::kFullDevice});
      }
    }
    if (!short_word) continue;
    // Streams that make it wait: in wordcheck's read, in linecheck's look
    // into a pipe and its read of a stream it cannot look into, and in the
    // write of each.
    const std::vector<Feed> late = in.program == kLinecheck
                                       ? std::vector<Feed>{kPipeLate, kNonblockingSocketLate}
                                       : std::vector<Feed>{kNonblockingPipeLate};
    for (const Feed feed : late) {
      scenarios.push_back({in.name, in.program, in.input, in.answer, feed});
    }
    scenarios.push_back(
        {in.name, in.program, in.input, in.answer, kPipe, Sink::kFullNonblockingPipe});
  }
  return scenarios;
}

std::string ScenarioName(const Scenario& s) {
  static const std::map<Feed, const char*> feeds = {
      {Feed::kPipe, "_piped"},
      {Feed::kFile, "_from_file"},
      {Feed::kPipeLate, "_piped_late"},
      {Feed::kNonblockingPipeLate, "_piped_late_nonblocking"},
      {Feed::kNonblockingSocketLate, "_from_socket_late_nonblocking"},
  };
  static const std::map<Sink, const char*> sinks = {
      {Sink::kPipe, ""},
      {Sink::kFullDevice, "_to_full_device"},
      {Sink::kFullNonblockingPipe, "_to_full_nonblocking_pipe"},
  };
  std::string program = s.program;
  std::replace(program.begin(), program.end(), '-', '_');  // a test's name has no hyphen
  return program + "_" + s.name + feeds.at(s.feed) + sinks.at(s.sink);
}

void PrintTo(const Scenario& s, std::ostream* out) { *out << ScenarioName(s); }

// The run as it goes without a fault, where `answer` is the answer to write.
RunOutput Unfaulted(const Scenario& s, const std::string& answer) {
  if (s.sink == Sink::kFullDevice) {
    const Fault full{"ENOSPC", ENOSPC};
    return Failure(s.program, Find(s.program, "output write", full)->outcome, ENOSPC,
                   ConsoleWriteError);
  }
  return {answer, "", 0};
}

// One of the program's own calls in the clean traced run.
struct Call : OwnCall {
  const CallEntry* entry = nullptr;  // its line in the call table
  const char* role = "";
  std::size_t written_before = 0;  // bytes its descriptor took before it
  std::size_t read_before = 0;     // reads: bytes read from descriptor 0 before it
  long long input_at = 0;          // where the input stood before it

  bool Does(Effect effect) const { return entry != nullptr && entry->call.effect == effect; }
};

// The role the table gives `call`: "" for a call that is not the program's
// own, "unknown" for one on descriptors 0-2 that the table knows no role for.
const char* RoleOf(const Call& call, const Scenario& s, const CallEntry* previous,
                   const std::vector<OwnCall>& earlier) {
  if (call.entry == nullptr) return "";
  const Site site{call, s, previous != nullptr ? &previous->call : nullptr, earlier};
  for (const RoleRule& rule : call.entry->roles) {
    if (rule.is(site)) return rule.role;
  }
  return site.OnStandardStream() ? "unknown" : "";
}

// The roles that each run of the scenario must show.
std::vector<std::string> ExpectedRoles(const Scenario& s) {
  std::vector<std::string> roles;
  for (const CallEntry& entry : Calls()) {
    for (const RoleRule& rule : entry.roles) {
      const bool known = std::any_of(Outcomes().begin(), Outcomes().end(), [&](const Row& row) {
        return Holds(row.programs, s.program) && Holds(row.roles, std::string(rule.role));
      });
      if (rule.made_in != nullptr && rule.made_in(s) && known) roles.push_back(rule.role);
    }
  }
  return roles;
}

// The program's own calls in the clean run traced into `trace`, each with
// its role and where the streams stood before it.
std::vector<Call> ProgramCalls(const std::string& trace, const Scenario& s) {
  std::vector<Call> calls;
  std::map<std::string, std::size_t> written;
  std::size_t read = 0;
  long long input_at = 0;
  const CallEntry* previous = nullptr;
  std::vector<OwnCall> earlier;
  for (const OwnCall& own : OwnCalls(trace)) {
    Call call;
    static_cast<OwnCall&>(call) = own;
    call.entry = EntryOf(call.syscall);
    call.role = RoleOf(call, s, std::exchange(previous, call.entry), earlier);
    earlier.push_back(own);
    call.input_at = input_at;
    const std::size_t done = call.result > 0 ? static_cast<std::size_t>(call.result) : 0;
    call.written_before = written[call.target];
    if (call.Does(Effect::kWrites)) written[call.target] += done;
    if (call.Does(Effect::kReads) && call.target == "0") {
      call.read_before = read;
      read += done;
      input_at += static_cast<long long>(done);
    }
    if (call.Does(Effect::kSeeks) && call.target == "0" && call.result >= 0) input_at = call.result;
    if (*call.role != '\0') calls.push_back(call);
  }
  return calls;
}

// linecheck-each's answers before a failure at `call`: what it wrote before
// a call on its output, or those of the lines it read before any other
// call that a line end or a SUB ended.
std::string AnsweredBefore(const Scenario& s, const Call& call) {
  if (call.target == "1") return s.answer.substr(0, call.written_before);
  const std::string read = s.input.substr(0, static_cast<std::size_t>(call.input_at));
  const std::size_t sub = read.find('\x1a');
  return AnswerTo(s.program, read.substr(0, sub != std::string::npos ? sub : read.rfind('\n') + 1));
}

RunOutput Expected(const Scenario& s, const Call& call, const Fault& fault, const Row& row,
                   long long clean_taken) {
  if (s.program == kLinecheckEach && s.sink == Sink::kFullDevice && call.target != "2") {
    // Whatever linecheck-each has to write fails there, and that failure
    // is the one it reports.
    Scenario to_pipe = s;
    to_pipe.sink = Sink::kPipe;
    RunOutput run = Expected(to_pipe, call, fault, row, clean_taken);
    if (!run.out.empty()) run = {"", Unfaulted(s, s.answer).err, 1, run.taken};
    return run;
  }
  RunOutput run = Unfaulted(s, s.answer);
  std::string& stream = call.target == "1" ? run.out : run.err;
  const std::size_t done = call.result > 0 ? static_cast<std::size_t>(call.result) : 0;
  switch (row.outcome.kind) {
    case Kind::kUnchanged: break;
    case Kind::kByteSkipped:  // of the bytes it asked to write, also where it had to wait
      stream.erase(call.written_before, std::stoull(call.args[2]) > 0 ? 1 : 0);
      break;
    case Kind::kWriteIgnored: stream.erase(call.written_before, done); break;
    case Kind::kInputEnds:
      run = Unfaulted(s, AnswerTo(s.program, s.input.substr(0, call.read_before)));
      break;
    case Kind::kMessage:
    case Kind::kReport:
    case Kind::kNoReport:
    case Kind::kOutOfMemory:
      run = Failure(s.program, row.outcome, fault.error,
                    call.Does(Effect::kWrites) ? ConsoleWriteError : ConsoleError);
      if (s.program == kLinecheckEach) run.out = AnsweredBefore(s, call);
      break;
  }
  switch (row.left) {
    case Left::kAsClean: run.taken = clean_taken; break;
    case Left::kAtCall: run.taken = call.input_at; break;
    case Left::kReadPastCall:
      run.taken = std::min(call.input_at + static_cast<long long>(kLinecheckReadSize),
                           static_cast<long long>(s.input.size()));
      break;
    case Left::kUnpromised: run.taken = -1; break;
  }
  return run;
}

struct TracedRun {
  ChildResult result;
  long long taken;      // bytes taken from the input
  bool waited = false;  // for an input fed late: the program waited for it
};

// How many of `size` bytes put into the stream that `fd` reads a later
// reader no longer gets.
long long TakenFrom(int fd, std::size_t size) {
  std::string left(size, '\0');
  std::size_t got = 0;
  for (ssize_t n = 1; n > 0; got += static_cast<std::size_t>(n)) {
    n = std::max<ssize_t>(read(fd, left.data() + got, left.size() - got), 0);
  }
  return static_cast<long long>(size - got);
}

// The ends of a pipe, or of a pair of sockets, of the test's own.
enum class Channel { kPipe, kSockets };
struct Ends {
  explicit Ends(Channel channel) {
    int ends[2];
    EXPECT_EQ(channel == Channel::kSockets
                  ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends)
                  : pipe2(ends, O_CLOEXEC),
              0);
    reader.Reset(ends[0]);
    writer.Reset(ends[1]);
  }
  Descriptor reader;
  Descriptor writer;
};

bool FedLate(const Scenario& s) { return s.feed != Feed::kPipe && s.feed != Feed::kFile; }

// Whether the scenario's streams make the program wait for them.
bool MakesItWait(const Scenario& s) { return FedLate(s) || s.sink == Sink::kFullNonblockingPipe; }

// Runs the scenario's program under strace as `plan` says.
TracedRun Traced(const Scenario& s, const TracePlan& plan) {
  ChildSetup setup = TracedProgram(plan, PathOf(s.program));
  const Descriptor full = OpenFile("/dev/full", O_WRONLY);
  if (s.sink == Sink::kFullDevice) setup.output_is = Given{full.fd()};
  std::optional<FullPipe> output;
  if (s.sink == Sink::kFullNonblockingPipe) {
    output.emplace();
    setup.output_is = Given{output->writer()};
  }
  const TempFile file(s.feed == Feed::kFile ? s.input : "");
  const Descriptor from_file = OpenFile(file.path());
  const Descriptor from_pipe = FilledPipe(s.feed == Feed::kPipe ? s.input : "");
  Ends late(s.feed == Feed::kNonblockingSocketLate ? Channel::kSockets : Channel::kPipe);
  if (s.feed == Feed::kNonblockingPipeLate || s.feed == Feed::kNonblockingSocketLate) {
    EXPECT_EQ(fcntl(late.reader.fd(), F_SETFL, O_NONBLOCK), 0);
  }
  const int input = s.feed == Feed::kFile   ? from_file.fd()
                    : s.feed == Feed::kPipe ? from_pipe.fd()
                                            : late.reader.fd();
  setup.input_is = Given{input};

  StartedChild child(setup);
  // A fault before the wait may end the run first.
  bool waited = false;
  if (FedLate(s)) {
    waited = child.WaitUntilWaitingForInput();
    EXPECT_EQ(write(late.writer.fd(), s.input.data(), s.input.size()),
              static_cast<ssize_t>(s.input.size()));
    // A program that reads to the end waits again once it has taken the
    // input; the end comes only then, so that its calls are the same in
    // every run, however fast it runs (a fault may end it first).
    if (s.program == kLinecheckEach) {
      int queued = 0;
      while (child.Running() && ioctl(late.reader.fd(), FIONREAD, &queued) == 0 && queued > 0) {
        const timespec pause{0, 1000000};  // paces the looks at the pipe
        nanosleep(&pause, nullptr);
      }
      child.WaitUntilWaitingForInput();
    }
  }
  late.writer.Reset();
  if (output) {
    waited = child.WaitUntilWaitingFor(output->writer());
    output->Drain();
  }
  ChildResult result = child.Finish();
  if (output) result.out = output->Rest();
  const long long taken =
      s.feed == Feed::kFile ? lseek(input, 0, SEEK_CUR) : TakenFrom(input, s.input.size());
  return {result, taken, waited};
}

void ExpectRun(const TracedRun& run, const RunOutput& expected) {
  EXPECT_FALSE(run.result.timed_out);
  const long long taken = expected.taken < 0 ? -1 : run.taken;
  EXPECT_EQ((RunOutput{run.result.out, run.result.err, run.result.exit_code, taken}), expected);
}

// A scenario whose plan holds more calls than this has changed how it
// reads: one byte at a time, say, which would take hours of faulted runs.
constexpr std::size_t kMostCalls = 100;

class FaultMatrix : public testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    if (!WhyNotTraced().empty()) GTEST_SKIP() << WhyNotTraced();
  }
};

TEST_P(FaultMatrix, EveryFaultAtEveryPosition) {
  const Scenario& s = GetParam();
  const TempFile trace("");
  // The allocations fail together (AllocationsFailFromEachOn), not here.
  const std::vector<const CallEntry*> entries =
      Entries([](const CallEntry& e) { return !Grows(e); });
  const TracedRun clean = Traced(s, {.output = trace.path(), .traced = NamesOf(entries)});
  {
    SCOPED_TRACE("clean traced run");
    ExpectRun(clean, Unfaulted(s, s.answer));
    EXPECT_EQ(clean.waited, MakesItWait(s)) << "whether it waited for a stream";
  }
  const std::vector<Call> calls = ProgramCalls(trace.path(), s);
  ASSERT_FALSE(calls.empty()) << "no call on descriptor 0 in the trace";
  ASSERT_LE(calls.size(), kMostCalls)
      << "the clean run made " << calls.size() << " calls on the standard streams, more than the "
      << kMostCalls << " that the matrix tries: does it read in smaller steps than it should?";
  for (const std::string& role : ExpectedRoles(s)) {
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [&role](const Call& call) { return call.role == role; }))
        << "no " << role << " in the clean run";
  }
  for (const Call& call : calls) {
    SCOPED_TRACE(std::string(call.role) + ": " + call.line);
    if (call.role == std::string("unknown")) {
      ADD_FAILURE() << "a call on the standard streams that the table knows no role for";
      continue;
    }
    for (const Fault& fault : call.entry->faults) {
      SCOPED_TRACE(fault.name);
      const Row* row = Find(s.program, call.role, fault);
      if (row == nullptr) {
        ADD_FAILURE() << "the table has no outcome for " << s.program << "'s " << call.role
                      << " failing with " << fault.name;
        continue;
      }
      // The faulted run traces the call and the first one of the program,
      // where its own calls start: tracing every read would slow a run
      // that reads one byte at a time.
      TracePlan plan = {.output = "", .traced = NamesOf({call.entry, calls.front().entry})};
      // Start-up calls can move a position between runs (a sanitizer reads
      // its memory map in as many pieces as the map needs): a run whose
      // fault landed elsewhere is run again, at the position the call had
      // in that run.
      bool landed = false;
      int position = call.position;
      for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
        const TempFile faulted("");
        plan.output = faulted.path();
        plan.injections = {
            {.names = {call.syscall}, .error = fault.error, .result = 1, .at = position}};
        const TracedRun run = Traced(s, plan);
        const Landing landing = Landed(faulted.path(), call);
        landed = landing.on_call;
        if (landed) ExpectRun(run, Expected(s, call, fault, *row, clean.taken));
        if (landing.position != 0) position = landing.position;
      }
      EXPECT_TRUE(landed) << "in five runs the fault never landed on this call";
    }
  }
}

// The allocator's calls fail with ENOMEM from each of the program's own on,
// all of them: each at its own position, as strace counts each name apart.
// The allocation that needed one fails, and with it the run, with the
// manual's answer to no memory and nothing of an answer.
TEST_P(FaultMatrix, AllocationsFailFromEachOn) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "under AddressSanitizer the allocator is the sanitizer's, not the C library's";
  }
  if (kCoverageCounters) GTEST_SKIP() << "the coverage counters allocate as the program ends";
  const Scenario& s = GetParam();
  const std::vector<const CallEntry*> all = Entries([](const CallEntry&) { return true; });
  const TempFile trace("");
  const TracedRun clean = Traced(s, {.output = trace.path(), .traced = NamesOf(all)});
  {
    SCOPED_TRACE("clean traced run");
    ExpectRun(clean, Unfaulted(s, s.answer));
  }
  std::vector<Call> allocations;
  for (const Call& call : ProgramCalls(trace.path(), s)) {
    if (call.Does(Effect::kGrows)) allocations.push_back(call);
  }
  if (s.program == kLinecheckEach) {
    // It keeps no line: its memory is fixed, and it allocates none of its own.
    for (const Call& call : allocations) ADD_FAILURE() << "an allocation: " << call.line;
    return;
  }
  ASSERT_FALSE(allocations.empty()) << "no allocation of the program's own in the clean run";
  const std::map<std::string, int> counts = CallsByName(trace.path());
  for (std::size_t first = 0; first < allocations.size(); ++first) {
    const Call& call = allocations[first];
    SCOPED_TRACE("ENOMEM from " + call.line + " on");
    const Fault& fault = call.entry->faults.front();
    const Row* row = Find(s.program, call.role, fault);
    ASSERT_NE(row, nullptr) << "the table has no outcome for " << s.program << "'s " << call.role
                            << " failing with " << fault.name;
    const TempFile faulted("");
    TracePlan plan = {.output = faulted.path(), .traced = NamesOf(all)};
    for (const CallEntry* entry : Entries(Grows)) {
      for (const std::string& name : entry->call.Names()) {
        // Its first call at or after `call`, or any later one.
        const auto next = std::find_if(
            allocations.begin() + static_cast<std::ptrdiff_t>(first), allocations.end(),
            [&name](const Call& later) { return later.syscall == name; });
        const int at = next != allocations.end() ? next->position
                       : counts.contains(name)   ? counts.at(name) + 1
                                                 : 1;
        plan.injections.push_back({.names = {name},
                                   .error = entry->call.fails_by_result ? 0 : fault.error,
                                   .at = at,
                                   .onward = true});
      }
    }
    const TracedRun run = Traced(s, plan);
    std::size_t landed = 0;
    for (const OwnCall& own : OwnCalls(faulted.path())) {
      const CallEntry* entry = EntryOf(own.syscall);
      if (entry == nullptr || !Grows(*entry)) continue;
      if (own.injected) break;
      ++landed;
    }
    EXPECT_EQ(landed, first) << "the first allocation failed is not this one";
    // The run ends as the first failed call that the C library does not
    // take in its stride makes it end; as without the fault when none does.
    const auto fails =
        std::find_if(allocations.begin() + static_cast<std::ptrdiff_t>(first), allocations.end(),
                     [&](const Call& later) {
                       return Find(s.program, later.role, fault)->outcome.kind != Kind::kUnchanged;
                     });
    const Call& ending = fails != allocations.end() ? *fails : call;
    ExpectRun(run, Expected(s, ending, fault, *Find(s.program, ending.role, fault), clean.taken));
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultMatrix, testing::ValuesIn(Scenarios()),
                         [](const testing::TestParamInfo<Scenario>& scenario) {
                           return ScenarioName(scenario.param);
                         });

// Every program of the list has scenarios and rows of its own, and the
// tables name no other: a program the matrix does not know fails here.
TEST(FaultMatrixTables, EveryProgramHasScenariosAndRows) {
  const std::vector<Scenario> scenarios = Scenarios();
  for (const ProgramUnderTest& program : kProgramsUnderTest) {
    EXPECT_TRUE(std::any_of(scenarios.begin(), scenarios.end(),
                            [&](const Scenario& s) { return s.program == program.name; }))
        << program.name << ", of the list of programs, has no scenario in the fault matrix";
    EXPECT_TRUE(
        std::any_of(Outcomes().begin(), Outcomes().end(),
                    [&](const Row& row) { return Holds(row.programs, Program(program.name)); }))
        << program.name << ", of the list of programs, has no rows in the outcome table";
  }
  for (const Scenario& s : scenarios) PathOf(s.program);
  for (const Row& row : Outcomes()) {
    for (const Program& program : row.programs) PathOf(program);
  }
}

// Every role that the outcome table names is one that the call table tells.
TEST(FaultMatrixTables, OutcomesNameTheRolesOfTheCallTable) {
  for (const Row& row : Outcomes()) {
    for (const std::string& role : row.roles) {
      EXPECT_TRUE(std::any_of(Calls().begin(), Calls().end(), [&role](const CallEntry& entry) {
        return std::any_of(entry.roles.begin(), entry.roles.end(),
                           [&role](const RoleRule& rule) { return rule.role == role; });
      })) << role;
    }
  }
}

// A file whose offset cannot be told (its probe fails) is read in steps
// that take nothing past the line or word, and left there: a block read
// ahead might not be given back. Only the probe fails: a coverage build's
// own seeks, as it writes its counts at exit, come after it.
// CallFaults.AFileWithoutAnOffsetIsReadInSmallSteps shows where such a file
// is left, without strace; only the size of each read shows a program that
// reads it in blocks all the same and then gives back what it read past
// (linecheck taking it for a file it can move in), which leaves it at the
// same place.
TEST(FaultMatrixOfSeeks, AFileThatCannotSeekIsReadInSmallSteps) {
  if (!WhyNotTraced().empty()) GTEST_SKIP() << WhyNotTraced();
  struct Case {
    Program program;
    Fault fault;
    std::size_t read_size;
    long long taken;
  };
  constexpr auto kBlock = static_cast<long long>(kLinecheckReadSize);
  // wordcheck takes a file that says it has no offset (ESPIPE) for a pipe.
  const Case cases[] = {
      {.program = kLinecheck,
       .fault = {"ESPIPE", ESPIPE},
       .read_size = kLinecheckReadSize,
       .taken = kBlock},
      {.program = kLinecheck,
       .fault = {"EINVAL", EINVAL},
       .read_size = kLinecheckReadSize,
       .taken = kBlock},
      {.program = kWordcheck, .fault = {"EINVAL", EINVAL}, .read_size = 1, .taken = 4},
  };
  // Every seek, whichever of the calls this architecture makes for it.
  const std::vector<std::string> seeks = system_calls::kSeek.Names();
  std::vector<std::string> traced = system_calls::kRead.Names();
  traced.insert(traced.end(), seeks.begin(), seeks.end());
  for (const Case& c : cases) {
    const Scenario s = {
        .name = "short_word",
        .program = c.program,
        .input = "KAB\n" + kRest,
        .answer = c.program == kLinecheck ? "3\r\n" : "3\n",
        .feed = Feed::kFile,
    };
    SCOPED_TRACE(ScenarioName(s) + ", the probe failing with " + c.fault.name);
    const TempFile trace("");
    const TracedRun run =
        Traced(s, {.output = trace.path(),
                   .traced = traced,
                   .injections = {{.names = seeks, .error = c.fault.error, .at = 1}}});
    ExpectRun(run, {s.answer, "", 0, c.taken});
    for (const Call& call : ProgramCalls(trace.path(), s)) {
      if (call.Does(Effect::kReads) && call.target == "0") {
        EXPECT_EQ(std::stoull(call.args[2]), c.read_size) << call.line;
      }
    }
  }
}

// linecheck looks into a pipe and takes the 128-byte blocks before the
// line end in one read, then the block of the line end: also when the line
// arrives only while it waits, and no read more.
TEST(FaultMatrixOfPipes, ALookTakesTheBlocksBeforeTheLineEndInOneRead) {
  if (!WhyNotTraced().empty()) GTEST_SKIP() << WhyNotTraced();
  for (const Feed feed : {Feed::kPipe, Feed::kPipeLate}) {
    const Scenario s = {
        .name = "line_end_in_the_eighth_block",
        .program = kLinecheck,
        .input = Repeat("KA", 500) + "\n" + kRest,
        .answer = "0\r\n",
        .feed = feed,
    };
    SCOPED_TRACE(ScenarioName(s));
    const TempFile trace("");
    const TracedRun run =
        Traced(s, {.output = trace.path(), .traced = system_calls::kRead.Names()});
    EXPECT_EQ((RunOutput{run.result.out, run.result.err, run.result.exit_code}),
              (RunOutput{s.answer, "", 0}));
    EXPECT_EQ(run.waited, feed == Feed::kPipeLate);
    std::vector<unsigned long long> sizes;
    for (const OwnCall& call : OwnCalls(trace.path())) {
      if (system_calls::kRead.HasForm(call.syscall) && call.target == "0") {
        sizes.push_back(std::stoull(call.args[2]));
      }
    }
    EXPECT_EQ(sizes, (std::vector<unsigned long long>{7 * kLinecheckReadSize, kLinecheckReadSize}));
  }
}

}  // namespace
