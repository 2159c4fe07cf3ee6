#include <errno.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/console.h"

namespace {

TEST(Console, ErrorNumbersKeepTheirMeaning) {
  struct Case {
    int errno_value;
    bool writing;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {ENOENT, false, 2},   {EMFILE, false, 4},   {ENFILE, false, 4},
      {EACCES, false, 5},   {EPERM, true, 5},     {EBADF, false, 6},
      {EINVAL, true, 87},   {ENOSPC, true, 112},  {EDQUOT, true, 112},
      {EPIPE, true, 232},   {EPIPE, false, 109},  {EISDIR, false, 1},
      {EIO, false, 1117},   {EIO, true, 1117},    {ENOMEM, false, 31},
      {ETIMEDOUT, true, 31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console::ErrorFromErrno(c.errno_value, c.writing), c.expected)
        << "errno " << c.errno_value << (c.writing ? " writing" : " reading");
  }
}

TEST(Console, BaseNameDropsTheFolder) {
  EXPECT_STREQ(console::BaseName("/usr/bin/linecheck"), "linecheck");
  EXPECT_STREQ(console::BaseName("linecheck"), "linecheck");
  EXPECT_STREQ(console::BaseName("/tmp/100%s/line%dcheck"), "line%dcheck");
}

}  // namespace
