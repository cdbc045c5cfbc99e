/*
 * Runs one table of pattern, text and expected result through glob_path_matches, covering the cut
 * to the last path part, '*' across '/', byte-wise '?', letter case, backtracking and empty input.
 */
#include "runner/files/path_glob.h"

#include <gtest/gtest.h>

namespace remote {
namespace {

TEST(GlobPathMatches, Cases) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // The text literals are split before "c" because a hex escape would otherwise take that letter
  // as another digit.
  const Case cases[] = {
      {"*.rs", "src/a.rs", true},  // name only without '/'
      {"*.rs", "src/a.rs/b.txt", false},
      {"src/*.rs", "src/sub/a.rs", true},  // '*' crosses '/'
      {"src/*.rs", "lib/src/a.rs", false},
      {"src/**/a.rs", "src/x/y/a.rs", true},
      {"a?c", "abc", true},
      {"a?c",
       "a\xea\xb0\x80"
       "c",
       false},  // '?' is one byte, 가 has three
      {"a???c",
       "a\xea\xb0\x80"
       "c",
       true},
      {"*.RS", "a.rs", false},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "aXbYbZc", true},  // needs backtracking to the latest '*'
      {"a*b", "aXbY", false},
      {"**", "any/thing", true},
      {"a**", "a", true},
  };
  for (const auto& [pattern, text, matches] : cases)
    EXPECT_EQ(glob_path_matches(pattern, text), matches) << pattern << " ~ " << text;
}

}  // namespace
}  // namespace remote
