/*
 * Checks the wildcard matchers against tables of pattern, text and expected verdict, then times
 * them on patterns full of stars. Each table row compiles its pattern afresh through the free
 * functions, so rows share no state and their order does not matter. One-component rows go through
 * glob_match and multi-component rows through path_glob_match.
 */
#include "snapshot/ignore/glob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace snapshot::ignore {
namespace {

TEST(Glob, OneComponent) {
  struct Case {
    std::string pattern, text;
    bool match;
  };
  // The first ']' closes a class even right after '[', so "[]" holds no ranges and matches
  // nothing, while "[!]" matches any one character. A '-' is plain unless a character follows it
  // inside the brackets.
  const Case cases[] = {
      {"*.tmp", "a.tmp", true},
      {"*.tmp", ".tmp", true},
      {"*.tmp", "a.tmpx", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"?", "한", true},  // one character, not one byte
      {"*글", "한글", true},
      {"Build", "build", false},
      {"*a*b", "xxaxxb", true},
      {"*a*b", "xxbxxa", false},
      {"a*b*c", "abbbc", true},
      {"[a-c]x", "bx", true},
      {"[!a-c]x", "bx", false},
      {"[!a-c]x", "dx", true},
      {"[^a-c]x", "dx", true},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[a-]", "b", false},
      {"[]x", "x", false},
      {"[]x", "]x", false},
      {"[!]", "q", true},
      {"[^]", "", false},
      {"[x", "[x", true},
      {"[\\]", "\\", true},  // no escapes inside a class
      {"[a-c][x-z]", "cz", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"\\#x", "#x", true},
      {"foo\\ ", "foo ", true},
      {"foo\\ ", "foo", false},
      {"a\\", "a\\", true},  // a final backslash stands for itself
      {"a\\", "a", false},
      {"a\\", "a\\b", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  }
}

TEST(Glob, WholePaths) {
  using Parts = std::vector<std::string_view>;
  struct Case {
    // The views point at string literals, which outlive the table.
    Parts pattern, path;
    bool match;
  };
  // An empty pattern accepts only an empty path. {"foo", "**"} accepts {"foo"} because the flag
  // reached after "foo" passes straight over the "**".
  const Case cases[] = {
      {{"**", "foo"}, {"foo"}, true},
      {{"**", "foo"}, {"a", "b", "foo"}, true},
      {{"**", "foo"}, {"a", "foo", "b"}, false},
      {{"a", "**", "b"}, {"a", "b"}, true},
      {{"a", "**", "b"}, {"a", "x", "y", "b"}, true},
      {{"a", "**", "b"}, {"a", "x"}, false},
      {{"foo", "**"}, {"foo"}, true},
      {{"foo", "**"}, {"foo", "x", "y"}, true},
      {{"doc", "*.md"}, {"doc", "a.md"}, true},
      {{"doc", "*.md"}, {"x", "doc", "a.md"}, false},
      {{"doc", "*.md"}, {"doc"}, false},
      {{"a", "**", "**", "b"}, {"a", "b"}, true},
      {{"**"}, {}, true},
      {{}, {}, true},
      {{}, {"a"}, false},
      {{"a**"}, {"a", "b"}, false},  // only a whole "**" spans components
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_glob_match(c.pattern, c.path), c.match);
  }
}

TEST(Glob, CraftedPatternsFinishQuickly) {
  const auto start = std::chrono::steady_clock::now();
  // Exponential for a matcher that tries every split of every star.
  EXPECT_FALSE(glob_match("*a*a*a*a*a*a*a*a*a*a*a*b", std::string(20000, 'a')));
  // Here the last star takes one more 'a' per mismatch until 'b' is reached.
  EXPECT_TRUE(glob_match("*a*a*a*a*a*a*a*a*a*a*a*b", std::string(20000, 'a') + "b"));
  // The "**" flags stay set throughout, so no step can stop early: 300 components times 32 flags
  // is 9600 updates.
  std::vector<std::string_view> pattern(30, "**");
  pattern.push_back("b");
  const std::vector<std::string_view> path(300, "a");
  EXPECT_FALSE(path_glob_match(pattern, path));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace snapshot::ignore
