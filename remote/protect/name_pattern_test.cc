/*
 * Runs pattern_matches over a table of patterns, names and expected answers; a failing row prints
 * its pattern and name.
 */
#include "remote/protect/name_pattern.h"

#include <gtest/gtest.h>

namespace remote::protect {
namespace {

TEST(PatternMatches, Cases) {
  struct Case {
    std::string_view pattern, name;
    bool want;
  };
  // The rows with '[' fix when a bracket is a set and when it is plain text. The last row has many
  // stars and no b in the name, so a matcher that tried every split between the stars would take
  // very long to say no.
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

}  // namespace
}  // namespace remote::protect
