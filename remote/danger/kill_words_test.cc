#include "remote/danger/kill_words.h"

#include <gtest/gtest.h>

namespace remote::danger {
namespace {

TEST(KillTargets, Cases) {
  using V = std::vector<std::string>;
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
}  // namespace remote::danger
