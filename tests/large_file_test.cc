// Standard input and output past 2 GiB and 4 GiB, where a 32-bit offset no
// longer holds the position. The files are sparse: they cost no disk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tests/black_box.h"
#include "tests/words.h"

namespace {

constexpr off_t k2GiB = off_t{1} << 31;
constexpr off_t k4GiB = off_t{1} << 32;

// A sparse scratch file that holds `bytes` at `at` and nothing before them.
class SparseFile {
 public:
  SparseFile(off_t at, const std::string& bytes) : file_("") {
    const Descriptor out = OpenFile(file_.path(), O_WRONLY);
    EXPECT_EQ(pwrite(out.fd(), bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
  }
  const std::string& path() const { return file_.path(); }

 private:
  TempFile file_;
};

struct OffsetCase {
  const char* what;
  const char* program;
  off_t at;  // where the input stands when the program starts
  std::string input;
  std::string answer;
  off_t left_at;  // where the program leaves it
};

// Another process sharing standard input finds it where it would on a
// small file.
TEST(LargeFile, LeavesStandardInputWhereItShould) {
  const std::string rest = Repeat("more\n", 200);
  const OffsetCase cases[] = {
      {"word past 2 GiB", WORDCHECK_PATH, k2GiB + 100, "KAB " + rest, "3\n", k2GiB + 103},
      {"give-back landing past 2 GiB", WORDCHECK_PATH, k2GiB - 100,
       std::string(200, ' ') + "KAB\n" + rest, "3\n", k2GiB + 103},
      {"word past 4 GiB", WORDCHECK_PATH, k4GiB + 100, "\nKAB\n" + rest, "3\n", k4GiB + 104},
      {"line past 2 GiB", LINECHECK_PATH, k2GiB + 100, "KAB\n" + rest, "3\r\n", k2GiB + 228},
      {"give-back landing past 2 GiB", LINECHECK_PATH, k2GiB - 64, "KAB\n" + rest, "3\r\n",
       k2GiB + 64},
      {"line past 4 GiB", LINECHECK_PATH, k4GiB + 100, "KAB\n" + rest, "3\r\n", k4GiB + 228},
  };
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ": " + c.what);
    const SparseFile file(c.at, c.input);
    const Descriptor input = OpenFile(file.path());
    ASSERT_EQ(lseek(input.fd(), c.at, SEEK_SET), c.at);
    ChildSetup setup = ProgramAt(c.program);
    setup.input_is = Given{input.fd()};
    ExpectAnswer(RunChild(setup), c.answer);
    EXPECT_EQ(lseek(input.fd(), 0, SEEK_CUR), c.left_at);
  }
}

// `program < in >> big.log`, with the log already past 2 GiB.
TEST(LargeFile, AppendsToALogPast2GiB) {
  const struct {
    const char* program;
    std::string answer;
  } cases[] = {{WORDCHECK_PATH, "3\n"}, {LINECHECK_PATH, "3\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const off_t size = k2GiB + 100;
    const SparseFile log(size - 1, "\n");
    const Descriptor output = OpenFile(log.path(), O_WRONLY | O_APPEND);
    ChildSetup setup = ProgramAt(c.program);
    setup.input = "KAB\n";
    setup.output_is = Given{output.fd()};
    ExpectAnswer(RunChild(setup), "");
    std::string tail(c.answer.size(), '\0');
    const Descriptor written = OpenFile(log.path());
    EXPECT_EQ(pread(written.fd(), tail.data(), tail.size(), size),
              static_cast<ssize_t>(tail.size()));
    EXPECT_EQ(tail, c.answer);
    struct stat status;
    ASSERT_EQ(fstat(written.fd(), &status), 0);
    EXPECT_EQ(status.st_size, size + static_cast<off_t>(c.answer.size()));
  }
}

// The memory for a word grows by doubling, and reads of 64 KiB land right
// after the word, with room for wordcheck's terminator: when the buffer
// cannot grow past `most` bytes, wordcheck's longest word is 64 KiB and a
// byte shorter, and linecheck, which then reads 128 bytes at a time into a
// block of its own, fills it whole. Their bytes are NULs, which both
// programs take as characters.
void ExpectLongestWords(off_t most, std::uint64_t address_space_limit) {
  const off_t kWordcheckLongest = most - 64 * 1024 - 1;
  const off_t kLinecheckLongest = most;
  const std::string kOutOfMemory = Report("EOutOfMemory", kAtAllocation, "Out of memory");
  // wordcheck writes in the text mode of Windows there.
  const std::string kLineEnd = kWindowsPrograms ? "\r\n" : "\n";
  const struct {
    const char* program;
    off_t length;
    std::string out;
    std::string err;  // and exit status 1
  } cases[] = {
      {WORDCHECK_PATH, kWordcheckLongest, "0" + kLineEnd, ""},
      {WORDCHECK_PATH, kWordcheckLongest + 1, "", "wordcheck: memory exhausted" + kLineEnd},
      {LINECHECK_PATH, kLinecheckLongest, "2\r\n", ""},
      {LINECHECK_PATH, kLinecheckLongest + 1, "", kOutOfMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ": " + std::to_string(c.length) + " bytes");
    const SparseFile file(c.length - 1, std::string(1, '\0'));
    const Descriptor input = OpenFile(file.path());
    ChildSetup setup = ProgramAt(c.program);
    setup.input_is = Given{input.fd()};
    setup.address_space_limit = address_space_limit;
    const ChildResult result = RunChild(setup);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code, c.err.empty() ? 0 : 1);
  }
}

// A 32-bit process cannot have a block of 2 GiB: the buffer stops at 1 GiB.
// So it does for the i686 Windows programs under wine, large-address-aware
// as they are; without that, a line ended at 256 MiB.
TEST(LargeFile, LongestWordOfA32BitBuild) {
  if (!kPrograms32Bit) GTEST_SKIP() << "64-bit programs hold words far longer than 1 GiB";
  ExpectLongestWords(off_t{1} << 30, 0);
}

// Under a limit of 112 MiB the buffer can grow to 64 MiB, old and new block
// side by side while it moves, but not to 128 MiB: the same edges, on every
// build.
TEST(LargeFile, LongestWordUnderAnAddressSpaceLimit) {
  if (kAddressSanitizer) GTEST_SKIP() << "needs an address-space limit";
  if (kEmulated) GTEST_SKIP() << kLimitUnderEmulator;
  ExpectLongestWords(off_t{64} << 20, std::uint64_t{112} << 20);
}

// The line's last bytes, which come through linecheck's block of its own
// once the line can grow no more, are checked as well: an offence at the
// very end of the longest line is found. The CR before it, which is
// dropped, leaves a byte of room after the last block of 64 KiB.
TEST(LargeFile, TheEndOfTheLongestLineIsChecked) {
  if (kAddressSanitizer) GTEST_SKIP() << "needs an address-space limit";
  if (kEmulated) GTEST_SKIP() << kLimitUnderEmulator;
  constexpr std::size_t kLongest = std::size_t{64} << 20;
  const TempFile file("\r" + Repeat("KA", kLongest / 2 - 1) + "KK");
  const Descriptor input = OpenFile(file.path());
  ChildSetup setup = ProgramAt(LINECHECK_PATH);
  setup.input_is = Given{input.fd()};
  setup.address_space_limit = std::uint64_t{112} << 20;
  ExpectAnswer(RunChild(setup), std::to_string(kLongest) + "\r\n");
}

}  // namespace
