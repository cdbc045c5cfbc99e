#include "remote/danger/kill_regex.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace remote::danger {
namespace {

// Each spelling reads as the engine reads it: a bracket, a count, an escape,
// a group, an anchor or an alternative matches text not written in it, and
// the case of a letter counts as written or ignored.
TEST(KillRegex, MatchesAsTheEngineReads) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"or{1}vo", "orvo connect", true},
      {"orv[a-z]", "orvo", true},
      {"orvo\\b", "orvo connect", true},
      {"o[r]vo", "orvo", true},
      {"(orvo)", "orvo", true},
      {"orv.", "orvo", true},
      {"or*vo", "orvo", true},
      {"o\\rvo", "orvo", true},
      {"orvo|x", "orvo", true},
      {"^orvo$", "orvo", true},
      {"[[.o.]]rvo", "orvo", true},
      {"([)])?orvo", "orvo", true},
      {"x{0}orvo", "orvo", true},
      {"ORVO", "orvo", true},
      {"[^a-z]rvo", "Orvo", true},       // found only with case as written
      {"[[:upper:]]rvo", "orvo", true},  // found only with case ignored
      {"^orvo$", "orvo connect", false},
      {"[^o]rvo", "orvo", false},
      {"(gunicorn|celery)", "orvo connect", false},
      {"orvo)", "orvo", false},  // an unopened ")" stands for itself
      {"orvo{2}", "orvo", false},
      {"Jos./bin", "/home/Jos\xC3\xA9/bin/orvo", true},  // "." is one character in UTF-8
  };
  for (const auto& [pattern, name, matches] : cases) {
    const auto regex = KillRegex::read(pattern);
    ASSERT_TRUE(regex.has_value()) << pattern;
    EXPECT_EQ(regex->matches(name), matches) << pattern << " in " << name;
  }
}

// What does not compile, holds a NUL or passes 4096 bytes is not read.
TEST(KillRegex, UnreadablePatterns) {
  using namespace std::string_literals;
  for (const std::string& pattern : {"(orvo"s, "orvo\\"s, "[a"s, "*orvo"s, "a{2,1}"s, "or\0vo"s})
    EXPECT_FALSE(KillRegex::read(pattern).has_value()) << pattern;
  EXPECT_TRUE(KillRegex::read(std::string(4096, 'x')).has_value());
  EXPECT_FALSE(KillRegex::read(std::string(4097, 'x')).has_value());
}

// A pattern too costly to build as written is read wider, so that it still
// finds what it finds as written; past that it is not read.
TEST(KillRegex, CostlyPatternsAreReadWider) {
  const auto many_copies = KillRegex::read("orvo{9000}");
  ASSERT_TRUE(many_copies.has_value());
  EXPECT_TRUE(many_copies->matches("orvo"));  // as "orvo*"
  EXPECT_FALSE(many_copies->matches("node"));

  std::string anchors = "orvo";
  for (int i = 0; i < 7; ++i) anchors += "\\b";
  const auto bounded = KillRegex::read(anchors);
  ASSERT_TRUE(bounded.has_value());
  EXPECT_TRUE(bounded->matches("orvo connect"));

  std::string nested = "orvo";
  for (int i = 0; i < 40; ++i) nested = "(" + nested + ")+";
  const auto doubled = KillRegex::read(nested);  // 2^40 copies as written
  ASSERT_TRUE(doubled.has_value());
  EXPECT_TRUE(doubled->matches("orvo"));

  // A back-reference is read as any text: the engine may try every split.
  const auto repeated = KillRegex::read("(.*)(.*)(.*)\\1\\2\\3(o)\\4rvo");
  ASSERT_TRUE(repeated.has_value());
  EXPECT_TRUE(repeated->matches("/usr/local/bin/orvo connect --server https://example.com"));

  std::string options = "orvo";
  for (int i = 0; i < 300; ++i) options += "x?";
  EXPECT_FALSE(KillRegex::read(options).has_value());
}

TEST(KillRegex, MatchesWhole) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"ss[h]d", "sshd", true},
      {"^sshd$", "sshd", true},
      {"x|sshd", "sshd", true},
      {".*", "sshd", true},
      {"ssh", "sshd", false},
      {"sshd|", "init", false},
      {"server", "windowserver", false},
  };
  for (const auto& [pattern, name, whole] : cases) {
    const auto regex = KillRegex::read(pattern);
    ASSERT_TRUE(regex.has_value()) << pattern;
    EXPECT_EQ(regex->matches_whole(name), whole) << pattern << " in " << name;
  }
}

}  // namespace
}  // namespace remote::danger
