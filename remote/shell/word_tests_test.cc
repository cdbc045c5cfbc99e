/*
 * Checks the word tests against words on both sides of their boundaries, and prints the word that
 * fails.
 */
#include "remote/shell/word_tests.h"

#include <gtest/gtest.h>

namespace remote {
namespace {

TEST(LooksOutsidePath, Cases) {
  for (std::string_view w :
       {"--dir=~/x", "$HOME/x", "${HOME}", "$homepath\\x", "%USERPROFILE%", "$env:USERPROFILE\\a",
        "a/../b", "..", "..\\x", "z:", "C:\\x", "\\\\srv\\share", "/etc", "~", "a:b"})
    EXPECT_TRUE(looks_outside_path(w)) << w;
  // Near misses: a lone leading backslash, a digit before the colon, dots that are not a whole
  // ".." piece, and a slash after the second '='.
  for (std::string_view w :
       {"..x", "./x", "src/a", "x=y", "", "a=b=/c", "1:", "\\x", "x..", "a/.../b", "=src"})
    EXPECT_FALSE(looks_outside_path(w)) << w;
}

TEST(FindEquals, Cases) {
  EXPECT_EQ(find_equals("a=b=c"), 1u);
  EXPECT_EQ(find_equals("=x"), 0u);
  EXPECT_EQ(find_equals("abc"), std::nullopt);
}

TEST(IsDevicePath, Cases) {
  // Nested quotes of both kinds are stripped, and "/dev/" with no name after it counts too.
  for (std::string_view w : {"/dev/sda", "'/dev/sdb1'", "\"'/dev/nvme0n1\"", "/dev/ttyS0", "/dev/"})
    EXPECT_TRUE(is_device_path(w)) << w;
  for (std::string_view w : {"/dev/null", "/dev/stdout", "\"/dev/zero\"", "/dev/tty", "/dev/fd/3",
                             "/device/x", "dev/sda", "/dev", ""})
    EXPECT_FALSE(is_device_path(w)) << w;
}

}  // namespace
}  // namespace remote
