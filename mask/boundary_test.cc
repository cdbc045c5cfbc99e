#include "mask/boundary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mask {
namespace {

TEST(CommitBoundary, EndsAfterWhitespaceOrBeforeATriggerLine) {
  struct Case {
    std::string text;
    size_t boundary;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"abc", 0},
      {"abc def", 4},
      {"abc \n", 5},
      {"abc\xE3\x80\x80"
       "def",
       6},                   // U+3000, an ideographic space
      {"ab \xE3\x80", 3},    // a space character not complete yet
      {"ab \xE3\x80 x", 6},  // a broken one, then a blank
      {"ok\nexport TOKEN=a b", 3},
      {"ok\nexport TOKEN=a b\n", 20},
      {"ok\nuse to\xE2\x84\xAA"  // "to", the Kelvin sign, "en": token in any case
       "en now",
       3},
      {"ok\nhttps://x", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(commit_boundary(c.text), c.boundary);
    // Read a byte at a time, the boundary of every prefix is the same.
    BoundaryScan scan;
    for (size_t n = 1; n <= c.text.size(); ++n) {
      scan.advance(std::string_view(c.text).substr(0, n));
      EXPECT_EQ(scan.boundary(), commit_boundary(c.text.substr(0, n))) << "after " << n;
    }
  }
}

}  // namespace
}  // namespace mask
