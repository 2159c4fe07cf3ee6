/*
 * Builds the table of system calls that the fault tests fail, and gives each form its number in
 * this build, or -1 where the build has none. The constants at the end go through Form, which
 * looks the number up by name. A new form therefore needs an entry in NumberOf's map as well as
 * its place in a constant.
 */
#include "tests/system_calls.h"

#include <sys/syscall.h>

#include <algorithm>
#include <map>

namespace {

// This build's number for each name of the table that it has.
long NumberOf(const std::string& name) {
  // A local static is built at the first lookup, so it is ready when the constants below are
  // initialized. The guards are needed because the set of calls differs by architecture: x86-64,
  // for one, has no fcntl64.
  static const std::map<std::string, long> numbers = {
#if defined(SYS_read)
    {"read", SYS_read},
#endif
#if defined(SYS_write)
    {"write", SYS_write},
#endif
#if defined(SYS_fcntl)
    {"fcntl", SYS_fcntl},
#endif
#if defined(SYS_fcntl64)
    {"fcntl64", SYS_fcntl64},
#endif
#if defined(SYS_newfstatat)
    {"newfstatat", SYS_newfstatat},
#endif
#if defined(SYS_fstat)
    {"fstat", SYS_fstat},
#endif
#if defined(SYS_fstatat64)
    {"fstatat64", SYS_fstatat64},
#endif
#if defined(SYS_fstat64)
    {"fstat64", SYS_fstat64},
#endif
#if defined(SYS_statx)
    {"statx", SYS_statx},
#endif
#if defined(SYS_lseek)
    {"lseek", SYS_lseek},
#endif
#if defined(SYS__llseek)
    {"_llseek", SYS__llseek},
#endif
#if defined(SYS_readlink)
    {"readlink", SYS_readlink},
#endif
#if defined(SYS_readlinkat)
    {"readlinkat", SYS_readlinkat},
#endif
#if defined(SYS_tee)
    {"tee", SYS_tee},
#endif
#if defined(SYS_poll)
    {"poll", SYS_poll},
#endif
#if defined(SYS_ppoll)
    {"ppoll", SYS_ppoll},
#endif
#if defined(SYS_brk)
    {"brk", SYS_brk},
#endif
#if defined(SYS_mmap)
    {"mmap", SYS_mmap},
#endif
#if defined(SYS_mmap2)
    {"mmap2", SYS_mmap2},
#endif
#if defined(SYS_mremap)
    {"mremap", SYS_mremap},
#endif
  };
  const auto found = numbers.find(name);
  // 0 cannot stand for a missing call, as it is a real number: read has it on x86-64.
  return found == numbers.end() ? -1 : found->second;
}

CallForm Form(const std::string& name, std::vector<int> argument_at = {}) {
  return {name, NumberOf(name), std::move(argument_at)};
}

}  // namespace

// Keeps the order of `forms` and includes those whose number is -1.
std::vector<std::string> SystemCall::Names() const {
  std::vector<std::string> names;
  for (const CallForm& form : forms) names.push_back(form.name);
  return names;
}

bool SystemCall::HasForm(const std::string& name) const {
  return std::any_of(forms.begin(), forms.end(),
                     [&name](const CallForm& form) { return form.name == name; });
}

namespace system_calls {

// The header's extern declarations give these constants external linkage, which a const at
// namespace scope would not have by itself. They are built at run time, so initializers of globals
// in other files must not depend on them.
const SystemCall kRead{.forms = {Form("read")}, .effect = Effect::kReads};
const SystemCall kWrite{.forms = {Form("write")}, .effect = Effect::kWrites};
const SystemCall kFileFlags{.forms = {Form("fcntl"), Form("fcntl64")}, .effect = Effect::kOther};
// Each takes the descriptor it asks about first.
const SystemCall kStat{
    .forms = {Form("newfstatat"), Form("fstat"), Form("fstatat64"), Form("fstat64"), Form("statx")},
    .effect = Effect::kStats};
// In "_llseek(0, -124, SEEK_CUR)" the -124 at index 1 is found at the call's own index 2, and
// SEEK_CUR at index 2 is found at 4.
const SystemCall kSeek{.forms = {Form("lseek"), Form("_llseek", {0, 2, 4})},
                       .effect = Effect::kSeeks};
// readlinkat takes a directory descriptor before the path, so its arguments lie one place later
// than readlink's.
const SystemCall kReadLink{.forms = {Form("readlink"), Form("readlinkat")},
                           .effect = Effect::kOther};
const SystemCall kTee{.forms = {Form("tee")}, .effect = Effect::kOther};
const SystemCall kPoll{.forms = {Form("poll"), Form("ppoll")}, .effect = Effect::kWaits};
const SystemCall kBrk{.forms = {Form("brk")}, .effect = Effect::kGrows, .fails_by_result = true};
// Unlike brk, mmap and mremap report a failure by an errno, so `fails_by_result` keeps its
// default.
const SystemCall kMap{.forms = {Form("mmap"), Form("mmap2")}, .effect = Effect::kGrows};
const SystemCall kRemap{.forms = {Form("mremap")}, .effect = Effect::kGrows};

}  // namespace system_calls
