/*
 * Pins the word tests with tables of inputs and expected answers, one table for each function,
 * with no state shared between rows. The rows favour boundaries, so near misses sit beside the
 * words they resemble and a small change to a rule flips an answer.
 */
#include "remote/lib/word_tests.h"

#include <gtest/gtest.h>

namespace remote {
namespace {

TEST(LooksOutsidePath, Cases) {
  for (std::string_view w :
       {"--dir=~/x", "$HOME/x", "${HOME}", "$homepath\\x", "%USERPROFILE%", "$env:USERPROFILE\\a",
        "a/../b", "..", "..\\x", "z:", "C:\\x", "\\\\srv\\share", "/etc", "~", "a:b"})
    EXPECT_TRUE(looks_outside_path(w)) << w;
  // Near misses: "..x" and "a/.../b" are ordinary names because only a whole ".." piece counts,
  // and "a=b=/c" passes because the part after the first '=' is "b=/c", which does not start with
  // '/'.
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
  // Quotes around the word are ignored, even nested ones. "/dev/ttyS0" counts although "/dev/tty"
  // does not, so the exemption has to compare the whole name.
  for (std::string_view w : {"/dev/sda", "'/dev/sdb1'", "\"'/dev/nvme0n1\"", "/dev/ttyS0", "/dev/"})
    EXPECT_TRUE(is_device_path(w)) << w;
  for (std::string_view w : {"/dev/null", "/dev/stdout", "\"/dev/zero\"", "/dev/tty", "/dev/fd/3",
                             "/device/x", "dev/sda", "/dev", ""})
    EXPECT_FALSE(is_device_path(w)) << w;
}

TEST(PatternMatches, Cases) {
  struct Case {
    std::string_view pattern, name;
    bool want;
  };
  // A '[' that opens no usable set is matched literally, and a last '-' inside a set stands for
  // itself. The row of repeated "*a" has no 'b' to find, which makes naive backtracking explode.
  const Case cases[] = {
      {"node*", "NODE.EXE", true},
      {"[a-c]at", "bat", true},
      {"[a-c]at", "dat", false},
      {"[]x", "[]x", true},
      {"[]x", "x", false},
      {"[x", "[x", true},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"?", "", false},
      {"?", "\xED\x95\x9C", true},  // one character, three bytes
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"*.exe", "a.exe.bak", false},
      {"[xa-c-]", "-", true},
      {"[ab]", "ab", false},
      {"py*", "PYTHON3", true},
      {"\xC3\x84*", "\xC3\xA4rger", true},  // full Unicode lower-casing
      {"*a*a*a*a*a*a*a*a*b", std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(protect::pattern_matches(c.pattern, c.name), c.want) << c.pattern << " ~ " << c.name;
}

TEST(KillTargets, Cases) {
  using V = std::vector<std::string>;
  // "-1" is a target when it stands alone but a signal when another word follows; once a signal is
  // given, a further "-5" is a target.
  const std::pair<V, V> cases[] = {
      {{"-9", "1234"}, {"1234"}},
      {{"-s", "TERM", "42"}, {"42"}},
      {{"--signal", "KILL", "-5"}, {"-5"}},
      {{"-l"}, {}},
      {{"1", "-L"}, {}},
      {{"-1"}, {"-1"}},
      {{"-9", "-1"}, {"-1"}},
      {{"-1", "5"}, {"5"}},
      {{"--", "-5"}, {"-5"}},
      {{"-9", "%1", "-TERM"}, {"%1", "-TERM"}},
      {{"", "x"}, {"", "x"}},
      {{}, {}},
  };
  for (const auto& [words, want] : cases) EXPECT_EQ(danger::kill_targets(words), want);
}

TEST(PidListOnly, Cases) {
  using V = std::vector<std::string>;
  const std::pair<V, bool> cases[] = {
      {{"/f", "/pid", "12,13"}, true},
      {{"-id:7"}, true},
      {{"-id", "7", "-force", "-confirm:$false", "-passthru"}, true},
      {{"/pid", "1", "/t", "/pid", "2"}, true},
      {{"/im", "x.exe"}, false},
      {{"/f"}, false},
      {{}, false},
      {{"/pid"}, false},
      {{"/pid", "0"}, false},
      {{"-id", "1,,2"}, false},
      {{"-id:"}, false},
      {{"-id", "5", "-name", "x"}, false},
  };
  for (const auto& [words, want] : cases)
    EXPECT_EQ(danger::pid_list_only(words), want) << testing::PrintToString(words);
}

}  // namespace
}  // namespace remote
