// Both programs run under strace, which fails one system call at a time, at
// every position of that call that belongs to the program. A clean traced
// run of each scenario tells which positions exist and what each call was;
// its descriptor and arguments give the call's role, and one table gives the
// outcome of each fault in each role: what the program writes, how it ends
// and where it leaves its input.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/child_process.h"
#include "tests/console_errors.h"
#include "tests/words.h"

namespace {

enum class Program { kWordcheck, kLinecheck };

struct ProgramInfo {
  const char* name;
  const char* path;
};

const ProgramInfo& Info(Program program) {
  static const ProgramInfo wordcheck{"wordcheck", WORDCHECK_PATH};
  static const ProgramInfo linecheck{"linecheck", LINECHECK_PATH};
  return program == Program::kWordcheck ? wordcheck : linecheck;
}

// linecheck's own reads take 128 bytes.
constexpr std::size_t kLineReadSize = 128;

enum class Role {
  kNone,               // not the program's own: the loader's, the coverage counters'
  kUnknown,            // on descriptors 0-2, but the table knows no such call
  kInputHandleCheck,   // fcntl(0, F_GETFL)
  kOutputHandleCheck,  // fcntl(1, F_GETFL)
  kErrorHandleCheck,   // fcntl(2, F_GETFL)
  kInputStat,
  kOutputStat,
  kInputProbe,  // lseek(0, 0, SEEK_CUR)
  kGiveBack,    // lseek(0, -n, SEEK_CUR)
  kInputRead,
  kBlockRead,        // linecheck's read of more than 128 bytes from a file
  kPrivatePipeRead,  // a read of a pipe the program made itself
  kTee,
  kOutputWrite,
  kReportWrite,
  kNameLookup,  // readlink("/proc/self/exe")
};

const char* Name(Role role) {
  static const std::map<Role, const char*> names = {
      {Role::kNone, "none"},
      {Role::kUnknown, "unknown"},
      {Role::kInputHandleCheck, "input handle check"},
      {Role::kOutputHandleCheck, "output handle check"},
      {Role::kErrorHandleCheck, "error handle check"},
      {Role::kInputStat, "input stat"},
      {Role::kOutputStat, "output stat"},
      {Role::kInputProbe, "input probe"},
      {Role::kGiveBack, "give-back"},
      {Role::kInputRead, "input read"},
      {Role::kBlockRead, "block read"},
      {Role::kPrivatePipeRead, "private pipe read"},
      {Role::kTee, "tee"},
      {Role::kOutputWrite, "output write"},
      {Role::kReportWrite, "report write"},
      {Role::kNameLookup, "program-name lookup"},
  };
  return names.at(role);
}

struct Fault {
  const char* name;
  int error;  // 0: a short write
};

// strace's retval= skips the call and reports success: a short write of one
// byte that never reached its stream.
const Fault kShortWrite{"short write", 0};

// The faults tried on each system call.
const std::map<std::string, std::vector<Fault>>& FaultsOf() {
  static const std::vector<Fault> stream = {
      {"EINTR", EINTR}, {"EAGAIN", EAGAIN}, {"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EPIPE", EPIPE}};
  static const std::vector<Fault> stat = {{"EIO", EIO}};
  static const std::vector<Fault> seek = {{"ESPIPE", ESPIPE}, {"EINVAL", EINVAL}};
  static const std::map<std::string, std::vector<Fault>> faults = {
      {"read", stream},
      {"write", {stream[0], stream[1], stream[2], stream[3], stream[4], kShortWrite}},
      {"fcntl", {{"EBADF", EBADF}}},
      {"newfstatat", stat},
      {"fstat", stat},
      {"lseek", seek},
      {"readlink", {{"ENOENT", ENOENT}}},
      {"tee", {{"EINTR", EINTR}, {"EAGAIN", EAGAIN}, {"EINVAL", EINVAL}}},
  };
  return faults;
}

// Calls strace records in the clean run: those that can be faulted.
constexpr const char* kTraced =
    "trace=read,write,fcntl,newfstatat,fstat,lseek,readlink,tee,"
    "fcntl64,fstatat64,fstat64,statx,_llseek";

// Every seek, whichever of the two calls this architecture makes for it.
const std::string kSeeks = "/^_?l?lseek$";

// What the calls of 32-bit systems are called here: the names and arguments
// of the 64-bit ones they stand for.
const std::map<std::string, std::string> k32BitCalls = {
    {"fcntl64", "fcntl"},    {"fstatat64", "newfstatat"}, {"fstat64", "fstat"},
    {"statx", "newfstatat"}, {"_llseek", "lseek"},
};

enum class Kind {
  kUnchanged,     // as the run without the fault
  kByteSkipped,   // as without the fault, less the one byte strace skipped
  kWriteIgnored,  // as without the fault, less what that write would have written
  kInputEnds,     // as if the input had ended before this read
  kMessage,       // wordcheck's one line: "wordcheck: <what>: <strerror text>"
  kReport,        // linecheck's report
  kNoReport,      // exit status 1 and nothing on standard error
};

struct Outcome {
  Kind kind;
  const char* what = "";   // the message's failure, or the report's location
  std::uint32_t code = 0;  // the report's code; 0 maps the fault's errno
};

// Where the run leaves its input: a file's offset, or how much of a pipe a
// later reader no longer gets.
enum class Left {
  kAsClean,     // where the run without the fault left it
  kAtCall,      // where it stood when the faulted call was made
  kUnpromised,  // a probe that fails may make it read in other steps
};

const Outcome kUnchanged{Kind::kUnchanged};
const Outcome kAtInputCheck{Kind::kReport, "00401A10"};
const Outcome kAtOutputCheck{Kind::kReport, "00401B20"};

struct Row {
  std::vector<Program> programs;
  std::vector<Role> roles;
  std::vector<std::string> faults;  // empty: every fault tried on the call
  Outcome outcome;
  Left left;
};

const std::vector<Row>& Outcomes() {
  using enum Role;
  using enum Left;
  const auto w = Program::kWordcheck;
  const auto l = Program::kLinecheck;
  const std::vector<std::string> failures = {"EIO", "ENOSPC", "EPIPE"};
  const std::vector<std::string> seek = {"ESPIPE", "EINVAL"};
  const std::vector<std::string> any = {};
  // clang-format off
  static const std::vector<Row> rows = {
      // Retried, and a short write is finished.
      {.programs = {w, l}, .roles = {kInputRead, kBlockRead, kOutputWrite, kReportWrite}, .faults = {"EINTR", "EAGAIN"}, .outcome = kUnchanged, .left = kAsClean},
      {.programs = {w, l}, .roles = {kOutputWrite, kReportWrite}, .faults = {"short write"}, .outcome = {Kind::kByteSkipped}, .left = kAsClean},
      // A failed report is no reason for another.
      {.programs = {w, l}, .roles = {kReportWrite}, .faults = failures, .outcome = {Kind::kWriteIgnored}, .left = kAsClean},

      {.programs = {w}, .roles = {kInputRead}, .faults = failures, .outcome = {Kind::kMessage, "read error"}, .left = kAtCall},
      {.programs = {w}, .roles = {kOutputWrite}, .faults = failures, .outcome = {Kind::kMessage, "write error"}, .left = kAsClean},
      // A probe that fails only makes it read less at a time.
      {.programs = {w}, .roles = {kInputProbe, kInputStat}, .faults = any, .outcome = kUnchanged, .left = kUnpromised},
      {.programs = {w}, .roles = {kGiveBack}, .faults = seek, .outcome = {Kind::kMessage, "seek error"}, .left = kAtCall},

      {.programs = {l}, .roles = {kInputRead}, .faults = {"EIO", "ENOSPC"}, .outcome = kAtInputCheck, .left = kAtCall},
      {.programs = {l}, .roles = {kInputRead}, .faults = {"EPIPE"}, .outcome = {Kind::kInputEnds}, .left = kAtCall},
      // Block reads and the look are an optimisation: a failure there falls
      // back to plain 128-byte reads.
      {.programs = {l}, .roles = {kBlockRead, kPrivatePipeRead, kTee, kInputStat, kInputProbe}, .faults = any, .outcome = kUnchanged, .left = kAsClean},
      {.programs = {l}, .roles = {kGiveBack}, .faults = seek, .outcome = kAtInputCheck, .left = kAtCall},
      {.programs = {l}, .roles = {kOutputWrite}, .faults = failures, .outcome = kAtOutputCheck, .left = kAsClean},
      {.programs = {l}, .roles = {kInputHandleCheck}, .faults = any, .outcome = {Kind::kReport, "00401A10", 104}, .left = kAtCall},
      {.programs = {l}, .roles = {kOutputHandleCheck, kOutputStat}, .faults = any, .outcome = {Kind::kReport, "00401B20", 105}, .left = kAsClean},
      {.programs = {l}, .roles = {kErrorHandleCheck}, .faults = any, .outcome = {Kind::kNoReport}, .left = kAsClean},
      // The name then comes from argv[0], which says the same.
      {.programs = {l}, .roles = {kNameLookup}, .faults = any, .outcome = kUnchanged, .left = kAsClean},
  };
  // clang-format on
  return rows;
}

template <typename T>
bool Holds(const std::vector<T>& values, const T& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

const Row* Find(Program program, Role role, const Fault& fault) {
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

// The message or report of a failure, with the fault's errno.
RunOutput Failure(Program program, const Outcome& outcome, int error, bool writing) {
  if (outcome.kind == Kind::kNoReport) return {"", "", 1};
  if (program == Program::kWordcheck) {
    return {"", std::string("wordcheck: ") + outcome.what + ": " + std::strerror(error) + "\n", 1};
  }
  const std::uint32_t code = outcome.code != 0 ? outcome.code
                             : writing         ? ConsoleWriteError(error)
                                               : ConsoleError(error);
  return {"",
          std::string("Exception EInOutError in module linecheck at ") + outcome.what +
              ".\r\nI/O error " + std::to_string(code) + ".\r\n\r\n",
          1};
}

// linecheck's answer for `input`, for the runs whose input ends early: the
// line ends at LF, CR LF, SUB or the end of input, and lone CRs are dropped.
std::string LineAnswer(const std::string& input) {
  std::string line;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '\n' || c == '\x1a' || (c == '\r' && i + 1 < input.size() && input[i + 1] == '\n')) {
      break;
    }
    if (c != '\r') line += c;
  }
  return std::to_string(ErrWordByDefinition(line)) + "\r\n";
}

struct Scenario {
  const char* name;
  Program program;
  std::string input;
  std::string answer;
  bool from_file;
  bool output_full;  // standard output is /dev/full
};

// What follows the word or line, so that there is something to give back.
const std::string kRest = Repeat("more\n", 60);
// 127 characters that obey the rule: whatever follows starts at byte 128.
const std::string kFirstRead = "B" + Repeat("KA", 63);

std::vector<Scenario> Scenarios() {
  using enum Program;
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
  };
  std::vector<Scenario> scenarios;
  for (const Input& in : inputs) {
    for (const bool from_file : {false, true}) {
      scenarios.push_back({in.name, in.program, in.input, in.answer, from_file, false});
      // A run that fails anyway, for the faults of the report itself.
      if (std::string(in.name) == "short_word") {
        scenarios.push_back({in.name, in.program, in.input, in.answer, from_file, true});
      }
    }
  }
  return scenarios;
}

std::string ScenarioName(const Scenario& s) {
  return std::string(Info(s.program).name) + "_" + s.name +
         (s.from_file ? "_from_file" : "_piped") + (s.output_full ? "_to_full_device" : "");
}

void PrintTo(const Scenario& s, std::ostream* out) { *out << ScenarioName(s); }

// The run as it goes without a fault, where `answer` is the answer to write.
RunOutput Unfaulted(const Scenario& s, const std::string& answer) {
  if (s.output_full) {
    const Fault full{"ENOSPC", ENOSPC};
    return Failure(s.program, Find(s.program, Role::kOutputWrite, full)->outcome, ENOSPC, true);
  }
  return {answer, "", 0};
}

// One system call of the clean traced run.
struct Call {
  std::string line;     // as strace wrote it
  std::string syscall;  // as strace names it on this architecture
  std::string name;
  std::vector<std::string> args;
  long long result = 0;
  int position = 0;       // 1-based among the calls of its name, as strace's when= counts
  int nth_on_target = 0;  // 1-based among the program's calls on its descriptor or path
  Role role = Role::kNone;
  std::size_t written_before = 0;  // writes: bytes its descriptor took before it
  std::size_t read_before = 0;     // reads: bytes read from descriptor 0 before it
  long long input_at = 0;          // where the input stood before it
};

// Splits "name(a, {b, c}, "d"...) = r ..." into its parts; false for lines
// that are no complete call.
bool Parse(std::string line, Call& call) {
  const std::size_t pid_end = line.find_first_not_of("0123456789");
  if (pid_end != 0 && pid_end != std::string::npos && line[pid_end] == ' ') {
    line.erase(0, line.find_first_not_of(' ', pid_end));
  }
  const std::size_t open = line.find('(');
  if (open == std::string::npos || line.find("resumed>") != std::string::npos ||
      line.find("<unfinished") != std::string::npos) {
    return false;
  }
  call = Call{};
  call.line = line;
  call.syscall = line.substr(0, open);
  const auto generic = k32BitCalls.find(call.syscall);
  call.name = generic != k32BitCalls.end() ? generic->second : call.syscall;
  int depth = 0;
  bool quoted = false;
  std::string arg;
  std::size_t i = open + 1;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size()) {
        arg += line.substr(i++, 2);
        continue;
      }
      quoted = c != '"';
    } else if (c == '"') {
      quoted = true;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}' || (c == ')' && depth > 0)) {
      --depth;
    } else if (c == ')' || (c == ',' && depth == 0)) {
      const std::size_t first = arg.find_first_not_of(' ');
      call.args.push_back(first == std::string::npos ? "" : arg.substr(first));
      arg.clear();
      if (c == ')') break;
      continue;
    }
    arg += c;
  }
  const std::size_t equals = line.find(" = ", i);
  if (equals == std::string::npos) return false;
  // _llseek's third argument is where it puts the new offset.
  if (call.syscall == "_llseek" && call.args.size() == 4) call.args.erase(call.args.begin() + 2);
  call.result = std::strtoll(line.c_str() + equals + 3, nullptr, 0);
  return true;
}

// What a call acts on: its name and its first argument, the descriptor or path.
std::string Target(const Call& call) {
  return call.name + " " + (call.args.empty() ? "" : call.args[0]);
}

// The program's own calls start with its first call on descriptor 0 (the
// handle check or the probe), past the loader's and a sanitizer's start-up
// calls, whose number can change from run to run.
bool ProgramStarts(const Call& call) { return !call.args.empty() && call.args[0] == "0"; }

// Where the fault of a run traced into `trace` landed: on `call` or not,
// and the position `call` had in that run.
struct Landing {
  bool on_call = false;
  int position = 0;
};

Landing Landed(const std::string& trace, const Call& call) {
  std::ifstream in(trace);
  std::map<std::string, int> on_target;
  Landing landing;
  int seen_of_name = 0;
  bool started = false;
  for (std::string line; std::getline(in, line);) {
    Call seen;
    if (!Parse(line, seen)) continue;
    if (seen.name == call.name) ++seen_of_name;
    started = started || ProgramStarts(seen);
    if (!started) continue;
    const int nth = ++on_target[Target(seen)];
    const bool is_call = Target(seen) == Target(call) && nth == call.nth_on_target;
    if (is_call) landing.position = seen_of_name;
    if (line.ends_with("(INJECTED)")) landing.on_call = landing.on_call || is_call;
  }
  return landing;
}

// `previous` is the name of the call traced before `call`.
Role RoleOf(const Call& call, const Scenario& s, const std::string& previous) {
  using enum Role;
  const std::string& fd = call.args.empty() ? "" : call.args[0];
  const bool standard = fd == "0" || fd == "1" || fd == "2";
  if (call.name == "readlink") return call.args[0] == "\"/proc/self/exe\"" ? kNameLookup : kNone;
  if (call.name == "tee") return kTee;
  if (!standard) {
    // The copy that tee made is read from the private pipe right after it
    // (a trace that abbreviates arrays does not show that pipe's
    // descriptors); other descriptors are the runtime's own.
    return call.name == "read" && previous == "tee" ? kPrivatePipeRead : kNone;
  }
  if (call.name == "read" && fd == "0") {
    const bool block = s.program == Program::kLinecheck && s.from_file &&
                       std::stoull(call.args[2]) > kLineReadSize;
    return block ? kBlockRead : kInputRead;
  }
  if (call.name == "write" && fd != "0") return fd == "1" ? kOutputWrite : kReportWrite;
  if (call.name == "fcntl" && call.args[1] == "F_GETFL") {
    return fd == "0" ? kInputHandleCheck : fd == "1" ? kOutputHandleCheck : kErrorHandleCheck;
  }
  if ((call.name == "newfstatat" || call.name == "fstat") && fd != "2") {
    return fd == "0" ? kInputStat : kOutputStat;
  }
  if (call.name == "lseek" && fd == "0" && call.args[2] == "SEEK_CUR") {
    if (call.args[1] == "0") return kInputProbe;
    if (call.args[1][0] == '-') return kGiveBack;
  }
  return kUnknown;
}

// The roles that each run of the scenario must show: a program that no
// longer checks its output, probes a file or gives back what it read past
// would otherwise lose those calls from the plan, and their faults with them.
std::vector<Role> ExpectedRoles(const Scenario& s) {
  using enum Role;
  std::vector<Role> roles;
  if (s.program == Program::kLinecheck)
    roles = {kInputHandleCheck, kOutputHandleCheck, kOutputStat};
  if (s.from_file) {
    roles.push_back(kInputProbe);
    roles.push_back(kGiveBack);
  }
  return roles;
}

// The calls of a clean traced run that belong to the program: from its
// first call on descriptor 0 on (the handle check and the probe come before
// the first read), past the loader's and a sanitizer's start-up calls.
std::vector<Call> ProgramCalls(const std::string& trace, const Scenario& s) {
  std::ifstream in(trace);
  std::map<std::string, int> seen;
  std::map<std::string, int> on_target;
  std::vector<Call> calls;
  bool started = false;
  std::map<std::string, std::size_t> written;
  std::size_t read = 0;
  long long input_at = 0;
  std::string previous;
  for (std::string line; std::getline(in, line);) {
    Call call;
    if (!Parse(line, call)) continue;
    const std::string before = std::exchange(previous, call.name);
    call.position = ++seen[call.name];
    started = started || ProgramStarts(call);
    if (!started) continue;
    call.nth_on_target = ++on_target[Target(call)];
    call.role = RoleOf(call, s, before);
    call.input_at = input_at;
    const std::size_t done = call.result > 0 ? static_cast<std::size_t>(call.result) : 0;
    if (call.name == "write") {
      call.written_before = written[call.args[0]];
      written[call.args[0]] += done;
    }
    if (call.name == "read" && call.args[0] == "0") {
      call.read_before = read;
      read += done;
      input_at += static_cast<long long>(done);
    }
    if (call.name == "lseek" && call.args[0] == "0" && call.result >= 0) input_at = call.result;
    if (call.role != Role::kNone) calls.push_back(call);
  }
  return calls;
}

RunOutput Expected(const Scenario& s, const Call& call, const Fault& fault, const Row& row,
                   long long clean_taken) {
  RunOutput run = Unfaulted(s, s.answer);
  std::string& stream = call.args[0] == "1" ? run.out : run.err;
  const std::size_t done = call.result > 0 ? static_cast<std::size_t>(call.result) : 0;
  switch (row.outcome.kind) {
    case Kind::kUnchanged: break;
    case Kind::kByteSkipped:
      stream.erase(call.written_before, std::min<std::size_t>(done, 1));
      break;
    case Kind::kWriteIgnored: stream.erase(call.written_before, done); break;
    case Kind::kInputEnds:  // linecheck's only
      run = Unfaulted(s, LineAnswer(s.input.substr(0, call.read_before)));
      break;
    case Kind::kMessage:
    case Kind::kReport:
    case Kind::kNoReport:
      run = Failure(s.program, row.outcome, fault.error, call.name == "write");
      break;
  }
  switch (row.left) {
    case Left::kAsClean: run.taken = clean_taken; break;
    case Left::kAtCall: run.taken = call.input_at; break;
    case Left::kUnpromised: run.taken = -1; break;
  }
  return run;
}

struct TracedRun {
  ChildResult result;
  long long taken;  // bytes taken from the input
};

// Runs the scenario's program under strace with `options` before it, under
// an address-space limit when `memory_limit` is not 0.
// With seccomp-bpf only the traced calls stop the program, so that even a
// run that reads a long word one byte at a time is soon done.
ChildSetup TracedSetup(const Scenario& s, const std::vector<std::string>& options,
                       std::uint64_t memory_limit = 0) {
  ChildSetup setup;
  setup.argv = {STRACE_PATH, "-f", "--seccomp-bpf"};
  setup.argv.insert(setup.argv.end(), options.begin(), options.end());
  if (kAddressSanitizer) {
    // LeakSanitizer stops the program with ptrace at its exit, which a
    // traced program cannot be.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setup.argv.push_back("-E");
    setup.argv.push_back("ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                         ":detect_leaks=0");
  }
  setup.argv.push_back(Info(s.program).path);
  setup.timeout_ms = 10000;
  setup.address_space_limit = memory_limit;
  return setup;
}

TracedRun Traced(const Scenario& s, const std::vector<std::string>& options,
                 std::uint64_t memory_limit = 0) {
  ChildSetup setup = TracedSetup(s, options, memory_limit);
  OpenFile full("/dev/full", O_WRONLY);
  if (s.output_full) setup.output_fd = full.fd();
  if (s.from_file) {
    TempFile file(s.input);
    OpenFile input(file.path());
    setup.input_fd = input.fd();
    const ChildResult result = RunChild(setup);
    return {result, lseek(input.fd(), 0, SEEK_CUR)};
  }
  FilledPipe input(s.input);
  setup.input_fd = input.fd();
  const ChildResult result = RunChild(setup);
  std::string left(s.input.size(), '\0');
  std::size_t got = 0;
  for (ssize_t n = 1; n > 0; got += static_cast<std::size_t>(n)) {
    n = std::max<ssize_t>(read(input.fd(), left.data() + got, left.size() - got), 0);
  }
  return {result, static_cast<long long>(s.input.size() - got)};
}

void ExpectRun(const TracedRun& run, const RunOutput& expected) {
  EXPECT_FALSE(run.result.timed_out);
  const long long taken = expected.taken < 0 ? -1 : run.taken;
  EXPECT_EQ((RunOutput{run.result.out, run.result.err, run.result.exit_code, taken}), expected);
}

// Where strace cannot trace (no ptrace in a build chroot or container), the
// reason, found by tracing a program that cannot fail; empty where it can.
const std::string& WhyNotTraced() {
  static const std::string why = [] {
    ChildSetup setup;
    setup.argv = {STRACE_PATH, "-f", "--seccomp-bpf", "-o",
                  "/dev/null", "-e", "trace=read",    "/bin/true"};
    const ChildResult trial = RunChild(setup);
    if (trial.exit_code == 0) return std::string();
    return "strace cannot trace here: " +
           (trial.err.empty() ? "exit status " + std::to_string(trial.exit_code) : trial.err);
  }();
  return why;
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
  if (kEmulated) GTEST_SKIP() << "strace would see the emulator's system calls, not the program's";
  const Scenario& s = GetParam();
  const TempFile trace("");
  const TracedRun clean = Traced(s, {"-o", trace.path(), "-s", "0", "-e", kTraced});
  {
    SCOPED_TRACE("clean traced run");
    ExpectRun(clean, Unfaulted(s, s.answer));
  }
  const std::vector<Call> calls = ProgramCalls(trace.path(), s);
  ASSERT_FALSE(calls.empty()) << "no call on descriptor 0 in the trace";
  ASSERT_LE(calls.size(), kMostCalls)
      << "the clean run made " << calls.size() << " calls on the standard streams, more than the "
      << kMostCalls << " that the matrix tries: does it read in smaller steps than it should?";
  for (const Role role : ExpectedRoles(s)) {
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [role](const Call& call) { return call.role == role; }))
        << "no " << Name(role) << " in the clean run";
  }
  for (const Call& call : calls) {
    SCOPED_TRACE(std::string(Name(call.role)) + ": " + call.line);
    if (call.role == Role::kUnknown) {
      ADD_FAILURE() << "a call on the standard streams that the table knows no role for";
      continue;
    }
    for (const Fault& fault : FaultsOf().at(call.name)) {
      SCOPED_TRACE(fault.name);
      const Row* row = Find(s.program, call.role, fault);
      if (row == nullptr) {
        ADD_FAILURE() << "the table has no outcome for " << Info(s.program).name << "'s "
                      << Name(call.role) << " failing with " << fault.name;
        continue;
      }
      const std::string tamper = fault.error != 0 ? std::string("error=") + fault.name : "retval=1";
      // The faulted run traces the call and the first one of the program,
      // where its own calls start: tracing every read would slow a run
      // that reads one byte at a time.
      const std::string traced = "trace=" + call.syscall + "," + calls.front().syscall;
      // Start-up calls can move a position between runs (a sanitizer reads
      // its memory map in as many pieces as the map needs): a run whose
      // fault landed elsewhere is run again, at the position the call had
      // in that run.
      bool landed = false;
      int position = call.position;
      for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
        const std::string inject =
            "inject=" + call.syscall + ":" + tamper + ":when=" + std::to_string(position);
        const TempFile faulted("");
        const TracedRun run =
            Traced(s, {"-o", faulted.path(), "-s", "0", "-e", traced, "-e", inject});
        const Landing landing = Landed(faulted.path(), call);
        landed = landing.on_call;
        if (landed) ExpectRun(run, Expected(s, call, fault, *row, clean.taken));
        if (landing.position != 0) position = landing.position;
      }
      EXPECT_TRUE(landed) << "in five runs the fault never landed on this call";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultMatrix, testing::ValuesIn(Scenarios()),
                         [](const testing::TestParamInfo<Scenario>& scenario) {
                           return ScenarioName(scenario.param);
                         });

// A file whose offset cannot be told (its probe fails) is read in steps
// that take nothing past the line or word, and left there: a block read
// ahead might not be given back. Only the probe fails: a coverage build's
// own seeks, as it writes its counts at exit, come after it.
TEST(FaultMatrixOfSeeks, AFileThatCannotSeekIsReadInSmallSteps) {
  if (!WhyNotTraced().empty()) GTEST_SKIP() << WhyNotTraced();
  struct Case {
    Program program;
    const char* error;
    std::size_t read_size;
    long long taken;
  };
  // wordcheck takes a file that says it has no offset (ESPIPE) for a pipe.
  const Case cases[] = {
      {.program = Program::kLinecheck, .error = "ESPIPE", .read_size = 128, .taken = 128},
      {.program = Program::kLinecheck, .error = "EINVAL", .read_size = 128, .taken = 128},
      {.program = Program::kWordcheck, .error = "EINVAL", .read_size = 1, .taken = 4},
  };
  for (const Case& c : cases) {
    const Scenario s = {.name = "short_word",
                        .program = c.program,
                        .input = "KAB\n" + kRest,
                        .answer = c.program == Program::kLinecheck ? "3\r\n" : "3\n",
                        .from_file = true,
                        .output_full = false};
    SCOPED_TRACE(ScenarioName(s) + ", the probe failing with " + c.error);
    const TempFile trace("");
    const TracedRun run = Traced(s, {"-o", trace.path(), "-s", "0", "-e", "trace=read," + kSeeks,
                                     "-e", "inject=" + kSeeks + ":error=" + c.error + ":when=1"});
    ExpectRun(run, {s.answer, "", 0, c.taken});
    for (const Call& call : ProgramCalls(trace.path(), s)) {
      if (call.name == "read" && call.args[0] == "0") {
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
  const Scenario s = {.name = "line_end_in_the_eighth_block",
                      .program = Program::kLinecheck,
                      .input = Repeat("KA", 500) + "\n" + kRest,
                      .answer = "0\r\n",
                      .from_file = false,
                      .output_full = false};
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "the line arrives while it waits" : "the line is there");
    const TempFile trace("");
    const std::vector<std::string> options = {"-o", trace.path(), "-s", "0", "-e", "trace=read"};
    ChildResult result;
    if (late) {
      ChildSetup setup = TracedSetup(s, options);
      setup.input = s.input;
      StartedChild child(setup);
      ASSERT_TRUE(child.WaitUntilWaitingForInput());
      result = child.Finish();
    } else {
      result = Traced(s, options).result;
    }
    EXPECT_EQ((RunOutput{result.out, result.err, result.exit_code}), (RunOutput{s.answer, "", 0}));
    std::vector<unsigned long long> sizes;
    std::ifstream in(trace.path());
    for (std::string line; std::getline(in, line);) {
      Call call;
      if (Parse(line, call) && call.name == "read" && call.args[0] == "0") {
        sizes.push_back(std::stoull(call.args[2]));
      }
    }
    EXPECT_EQ(sizes, (std::vector<unsigned long long>{896, 128}));
  }
}

}  // namespace
