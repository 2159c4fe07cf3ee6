#include "tests/strace_run.h"

#include <cstdlib>
#include <fstream>
#include <map>

namespace {

// The calls strace recorded into the file at `path`, in their order.
std::vector<TracedCall> CallsIn(const std::string& path) {
  // A file that cannot be opened gives no calls, just as an empty one does.
  std::ifstream in(path);
  std::vector<TracedCall> calls;
  for (std::string line; std::getline(in, line);) {
    TracedCall call;
    if (ParseCall(line, call)) calls.push_back(call);
  }
  return calls;
}

// Walks the calls of a trace as OwnCalls counts them, handing each of the
// program's own to `each`.
template <class Each>
void ForEachOwnCall(const std::string& path, Each&& each) {
  std::map<std::string, int> seen;
  std::map<std::string, int> on_target;
  bool started = false;
  for (const TracedCall& traced : CallsIn(path)) {
    OwnCall call;
    static_cast<TracedCall&>(call) = traced;
    // Counted before the check on `started`, so the position includes startup calls. After two
    // reads of descriptor 3 at startup, the first read of 0 has position 3 but nth_on_target 1.
    call.position = ++seen[call.syscall];
    // Once set it stays set, so later calls on other descriptors are handed on as well.
    started = started || call.target == "0" || call.target == "1" || call.target == "2";
    if (!started) continue;
    call.nth_on_target = ++on_target[call.syscall + " " + call.target];
    each(call);
  }
}

}  // namespace

bool ParseCall(std::string line, TracedCall& call) {
  // With -f a line can begin with a process id, as in "1234 read(0, ...", which is dropped
  // together with the blanks after it.
  const std::size_t pid_end = line.find_first_not_of("0123456789");
  if (pid_end != 0 && pid_end != std::string::npos && line[pid_end] == ' ') {
    line.erase(0, line.find_first_not_of(' ', pid_end));
  }
  // Lines without a parenthesis, such as an exit notice, are no calls, and neither half of a call
  // that strace split in two is taken.
  const std::size_t open = line.find('(');
  if (open == std::string::npos || line.find("resumed>") != std::string::npos ||
      line.find("<unfinished") != std::string::npos) {
    return false;
  }
  // From here on `call` is overwritten even if the line is refused later, so its content counts
  // only when the result is true.
  call = TracedCall{};
  call.line = line;
  call.syscall = line.substr(0, open);
  // Brackets open outside of strings. A comma splits arguments at depth 0 alone, so "[{fd=0,
  // events=POLLIN}]" stays one argument.
  int depth = 0;
  bool quoted = false;
  std::string arg;
  std::size_t i = open + 1;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size()) {
        // The backslash and the character after it are copied as a pair, so an escaped quote does
        // not end the string.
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
      // An empty list, as in "getpid()", gives no arguments rather than one empty one.
      const bool none = c == ')' && call.args.empty() && first == std::string::npos;
      if (!none) call.args.push_back(first == std::string::npos ? "" : arg.substr(first));
      arg.clear();
      if (c == ')') break;
      continue;
    }
    arg += c;
  }
  // Searched from the closing parenthesis, so a " = " inside an argument is not taken for the
  // result. A line cut off before that parenthesis is refused here.
  const std::size_t equals = line.find(" = ", i);
  if (equals == std::string::npos) return false;
  // Base 0 reads hexadecimal addresses as well as decimal counts. A result shown as "?" becomes 0.
  call.result = std::strtoll(line.c_str() + equals + 3, nullptr, 0);
  call.injected = line.ends_with("(INJECTED)");
  // _llseek(fd, offset, [moved to], whence) = 0
  if (call.syscall == "_llseek" && call.args.size() == 4) {
    // _llseek returns 0 and shows the new position in brackets: "[5]" makes the result 5, as lseek
    // would give it. A failure keeps its -1.
    if (call.result == 0 && call.args[2].starts_with('[')) {
      call.result = std::strtoll(call.args[2].c_str() + 1, nullptr, 0);
    }
    // Leaves descriptor, offset and whence, the arguments of lseek.
    call.args.erase(call.args.begin() + 2);
  }
  // poll([{fd=0, events=POLLIN}], 1, -1)
  const std::string polled = "[{fd=";
  if (call.args.size() > 1 && call.args[0].starts_with(polled) && call.args[1] == "1") {
    // The text between "fd=" and the comma, here "0", so that a poll and a read of one descriptor
    // have the same target.
    call.target = call.args[0].substr(polled.size(), call.args[0].find(',') - polled.size());
  } else if (!call.args.empty()) {
    call.target = call.args[0];
  }
  return true;
}

std::vector<OwnCall> OwnCalls(const std::string& path) {
  std::vector<OwnCall> calls;
  ForEachOwnCall(path, [&calls](const OwnCall& call) { calls.push_back(call); });
  return calls;
}

std::map<std::string, int> CallsByName(const std::string& path) {
  std::map<std::string, int> counts;
  for (const TracedCall& call : CallsIn(path)) ++counts[call.syscall];
  return counts;
}

Landing Landed(const std::string& path, const OwnCall& call) {
  Landing landing;
  ForEachOwnCall(path, [&](const OwnCall& seen) {
    // The position is not compared, since it may differ between runs; the one in this trace is
    // reported. When nothing matches, the landing keeps its initial values.
    const bool is_call = seen.syscall == call.syscall && seen.target == call.target &&
                         seen.nth_on_target == call.nth_on_target;
    if (is_call) landing.position = seen.position;
    landing.on_call = landing.on_call || (is_call && seen.injected);
  });
  return landing;
}

ChildSetup TracedProgram(const TracePlan& plan, const std::string& program) {
  const auto joined = [](const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ",") + name;
    return list;
  };
  ChildSetup setup;
  // Strings and arrays cut to one element, which still shows the one
  // descriptor of a poll.
  setup.argv = {STRACE_PATH, "-f", "--seccomp-bpf",
                "-s",        "1",  "-o",
                plan.output, "-e", "trace=" + joined(plan.traced)};
  for (const Injection& fault : plan.injections) {
    const std::string tamper = fault.error != 0 ? "error=" + std::to_string(fault.error)
                                                : "retval=" + std::to_string(fault.result);
    setup.argv.push_back("-e");
    setup.argv.push_back("inject=" + joined(fault.names) + ":" + tamper +
                         ":when=" + std::to_string(fault.at) + (fault.onward ? "+" : ""));
  }
  if (kAddressSanitizer) {
    // LeakSanitizer stops the program with ptrace at its exit, which a
    // traced program cannot be.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setup.argv.push_back("-E");
    setup.argv.push_back("ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                         ":detect_leaks=0");
  }
  setup.argv.push_back(program);
  return setup;
}

const std::string& WhyNotTraced() {
  static const std::string why = [] {
    if (kEmulated) return std::string("under qemu-user strace would see the emulator's calls");
    // strace exits with the status of the program it ran, so 0 from /bin/true shows that tracing
    // works.
    const ChildResult trial =
        RunChild(TracedProgram({.output = "/dev/null", .traced = {"read"}}, "/bin/true"));
    if (trial.exit_code == 0) return std::string();
    return "strace cannot trace here: " +
           (trial.err.empty() ? "exit status " + std::to_string(trial.exit_code) : trial.err);
  }();
  return why;
}
