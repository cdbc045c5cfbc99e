#include "remote/danger/glob_pattern.h"

#include <gtest/gtest.h>

namespace remote::danger {
namespace {

// Brackets as fnmatch reads them: classes, equivalence classes, collating
// symbols, negation with '!' or '^', ']' as the first member, ranges and
// escapes inside.
TEST(GlobPattern, BracketExpressions) {
  struct Row {
    const char* pattern;
    const char* text;
    bool matches;
  } rows[] = {
      {"[![:space:]]*", "notes.txt", true},
      {"[![:space:]]*", " x", false},
      {"[![:space:]]*", "]x", true},  // one bracket, not "[![:space:]" and "]"
      {"[[:print:]]", "~", true},
      {"[[:alpha:]_]x", "_x", true},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "a", true},
      {"[^a-c]", "b", false},
      {"[a\\]]", "]", true},
      {"[[=a=]]", "a", true},
      {"[[.-.]a]", "-", true},
      {"[[.a.]-c]", "b", true},
      // A name of several characters: each of its characters is a member,
      // before the negation turns the set over.
      {"[[=ab=]x]", "b", true},
      {"[![.ab.]]", "a", false},
      {"[![.ab.]]", "c", true},
      {"[a-[.bc.]]", "c", true},
      {"[[:digit:]]", "x", false},
      {"a\\*", "a*", true},
      {"a\\*", "ab", false},
      {"[abc", "[abc", true},  // left open: '[' is itself
  };
  for (const Row& r : rows)
    EXPECT_EQ(glob_matches(r.pattern, r.text), r.matches) << r.pattern << " " << r.text;
  EXPECT_TRUE(glob_matches(read_glob("[M]AKE*"), "make.bak", true));
}

TEST(GlobPattern, WhatIsNotReadSurely) {
  EXPECT_TRUE(read_glob("[abc").unsure);
  EXPECT_TRUE(read_glob("[[:nope:]]").unsure);
  EXPECT_TRUE(read_glob("[[.space.]]").unsure);
  EXPECT_FALSE(read_glob("[[:space:][.a.]]x").unsure);
}

TEST(GlobPattern, PiecesThatMayBeDotDot) {
  for (const char* yes : {"..", ".[.]", ".?", "?.", ".[!x]", ".*", "*", "[.][.]"})
    EXPECT_TRUE(may_be_dot_dot(yes)) << yes;
  for (const char* no : {".", "...", ".[a-z]*", ".[!.]*", "x?", ".\\.x", "?"})
    EXPECT_FALSE(may_be_dot_dot(no)) << no;
}

// A piece takes (nearly) every name when no element narrows it: a literal
// other than a dot, or a bracket of at most 10 bytes without the dot.
TEST(GlobPattern, PiecesThatTakeMostNames) {
  for (const char* yes :
       {"*", ".*", "?*", "[!.]*", "[^.]*", "[[:alnum:]]*", "*[!~]", "[a-z]*", "[.a]*", "?"})
    EXPECT_TRUE(takes_most_names(yes)) << yes;
  for (const char* no : {"", ".", "..", "[abc", "*.[oa]", "[Mm]akefile", "[0-9]*", "\\*", "x*"})
    EXPECT_FALSE(takes_most_names(no)) << no;
}

}  // namespace
}  // namespace remote::danger
