/*
 * Checks the text chosen for a failure code and the two-line report built around such a text, by
 * comparing whole strings from tables of cases, then checks that an overlong program name cannot
 * make the report grow without bound.
 */
#include "linecheck/failure_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(FailureReport, NamesEachCodeItsTableNames) {
  struct Case {
    std::uint32_t code;
    const char* text;
  };
  // Codes without a text of their own fall back to their number in unsigned decimal: the largest
  // 32-bit value must print as 4294967295, not -1. Codes 1, 6 and 104 sit right beside named ones,
  // so a range test in place of exact matches would fail here.
  const Case cases[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {0, "I/O error 0"},
      {1, "I/O error 1"},
      {6, "I/O error 6"},
      {104, "I/O error 104"},
      {105, "I/O error 105"},
      {112, "I/O error 112"},
      {4294967295u, "I/O error 4294967295"},
  };
  for (const Case& c : cases) {
    FailureTextScratch scratch;
    EXPECT_EQ(InOutFailureText(c.code, scratch), c.text) << "code " << c.code;
  }
}

TEST(FailureReport, LaysOutItsPieces) {
  struct Case {
    const char* what;
    std::string_view kind;
    std::string_view text;
    std::uint32_t location;
    const char* path;
    std::string report;
  };
  // The module is what follows the path's last slash, so "/a/b" gives "b", and the location is
  // padded to eight digits, so 0x5 gives 00000005. A path holding "%s%n" must come out unchanged,
  // which fails if it is ever used as a format string.
  const Case cases[] = {
      {"an input failure", kInOutError, "Disk full", 0x00401A10, "/usr/bin/linecheck",
       "Exception EInOutError in module linecheck at 00401A10.\r\nDisk full.\r\n"},
      {"memory", kOutOfMemory, "Out of memory", 0x00401C30, "linecheck",
       "Exception EOutOfMemory in module linecheck at 00401C30.\r\nOut of memory.\r\n"},
      {"every hexadecimal digit, upper case", kInOutError, "x", 0xABCDEF09, "/a/b",
       "Exception EInOutError in module b at ABCDEF09.\r\nx.\r\n"},
      {"leading zeros", kInOutError, "x", 0x5, "p",
       "Exception EInOutError in module p at 00000005.\r\nx.\r\n"},
      {"a text that ends with a full stop keeps one", kInOutError, "Done.", 0, "p",
       "Exception EInOutError in module p at 00000000.\r\nDone.\r\n"},
      {"an empty text takes none", kInOutError, "", 0, "p",
       "Exception EInOutError in module p at 00000000.\r\n\r\n"},
      {"a name with conversion directives", kInOutError, "x", 0, "/tmp/%s%n",
       "Exception EInOutError in module %s%n at 00000000.\r\nx.\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatReport(c.kind, c.text, c.location, c.path), c.report) << c.what;
  }
}

// The 10000-byte name has to be cut: the bound is 4608 bytes in all, and the start of the name
// must survive.
TEST(FailureReport, StaysInItsFixedStorage) {
  const std::string long_path = "/" + std::string(10000, 'n');
  const std::string_view report = FormatReport(kInOutError, "x", 0, long_path.c_str());
  EXPECT_LT(report.size(), 4096u + 512u);
  EXPECT_TRUE(report.starts_with("Exception EInOutError in module nnnn"));
}

}  // namespace
