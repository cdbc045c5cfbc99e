#include "remote/danger/kill_words.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "remote/shell/parse_sh.h"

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

// A kill pattern not read as a regular expression: its literal pieces, cut
// at its regular-expression characters, occur in order; '|' gives
// alternatives, an empty one matches everything; case is ignored.
TEST(KillPatternMatches, Cases) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"orvo", "orvo", true},
      {"OR.*NN", "orvo connect", true},
      {"co.*or", "orvo connect", false},
      {"node|", "orvo", true},
      {"node|python", "orvo", false},
      {".", "orvo", true},
      {"^orvo$", "orvo-runner", true},
      {"nginx", "orvo", false},
  };
  for (const auto& [pattern, candidate, matches] : cases)
    EXPECT_EQ(kill_pattern_matches(pattern, candidate), matches) << pattern << " " << candidate;
}

// pkill and killall compare the program name, or with -f the whole command
// line; pgrep and pidof count only where a kill may take their ids; option
// values are no patterns.
TEST(ShKillsRunner, Cases) {
  const std::vector<std::string> names{"/usr/bin/orvo connect --fast"};
  const std::pair<const char*, bool> cases[] = {
      {"pkill orv", true},
      {"pkill conn", false},
      {"pkill -f conn", true},
      {"killall -o 1h or", true},
      {"pkill -u orvo node", false},
      {"pgrep orvo", false},
      {"pgrep orvo | xargs kill", true},
      {"pidof orvo; kill $x", true},
  };
  for (const auto& [line, kills] : cases)
    EXPECT_EQ(sh_kills_runner(parse_sh_new(line), names), kills) << line;
  EXPECT_FALSE(sh_kills_runner(parse_sh_new("pkill ."), {}));
}

// pkill, pgrep and "killall -r" search their regular expression in the
// program name, also as cut to 15 bytes, or with -f in the command line;
// killall without -r and pidof keep the reading by literal pieces.
TEST(ShKillsRunner, RegularExpressions) {
  const std::vector<std::string> names{"/opt/x/orvo-connect-helper --a"};
  const std::pair<const char*, bool> cases[] = {
      {"pkill 'ct-he{1}$'", true},  // the name the system keeps: orvo-connect-he
      {"pkill 'helpe[r]$'", true},
      {"pkill -f 'r --a{1}$'", true},
      {"pkill '^/opt'", false},
      {"killall -ir 'or{1}vo'", true},
      {"killall --regexp 'or{1}vo'", true},
      {"killall 'or{1}vo'", false},
      {"pidof 'or{1}vo' | xargs kill", false},
      {"pkill 'orvo[^-]'", false},
  };
  for (const auto& [line, kills] : cases)
    EXPECT_EQ(sh_kills_runner(parse_sh_new(line), names), kills) << line;
}

// Without -f the name compared is the base name of the executable, whose
// path may hold white space; the paths among its arguments are no part of it.
TEST(ShKillsRunner, ExecutableBaseName) {
  const std::vector<std::string> names{"/srv/J Smith/bin/orvo-x connect --project /home/u/myapp"};
  const std::pair<const char*, bool> cases[] = {
      {"pkill 'orvo-[x]'", true}, {"killall orvo-x", true}, {"pkill myapp", false},
      {"pkill Smith", false},     {"pkill -f myapp", true},
  };
  for (const auto& [line, kills] : cases)
    EXPECT_EQ(sh_kills_runner(parse_sh_new(line), names), kills) << line;
}

// A line is read up to its 64th regular-expression pattern; one with more
// may match anything past that.
TEST(ShKillsRunner, PatternsPastTheBoundMatchAnything) {
  const std::vector<std::string> names{"orvo connect"};
  const auto line_with = [](int patterns) {
    std::string line = "killall -r";
    for (int k = 0; k < patterns; ++k) line += " 'nginx[0-9]'";
    return line;
  };
  EXPECT_FALSE(sh_kills_runner(parse_sh_new(line_with(64)), names));
  EXPECT_TRUE(sh_kills_runner(parse_sh_new(line_with(65)), names));
}

}  // namespace
}  // namespace remote::danger
