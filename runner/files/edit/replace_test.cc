#include "runner/files/edit/replace.h"

#include <gtest/gtest.h>

namespace remote::edit {
namespace {

TEST(BuildReplacement, SurvivingLinesKeepTheirEndings) {
  // "keep" ends in LF in a CRLF region and keeps it; "new" pairs with the
  // changed "two" and takes its ending, "TWO" is one more line and takes the
  // region's CRLF; the last line gets no ending.
  EXPECT_EQ(build_replacement("one\r\nkeep\ntwo\r\nend", "\n", "ONE\nkeep\nnew\nTWO\nend"),
            "ONE\r\nkeep\nnew\r\nTWO\r\nend");
  // A region with as many CRLF as LF ends falls back on the file's ending.
  EXPECT_EQ(build_replacement("a\r\nb\nc", "\r\n", "x\ny\nz\nw"), "x\r\ny\nz\r\nw");
}

TEST(BuildReplacement, TooLargeToAlignUsesTheRegionsEnding) {
  // 2100 x 2100 lines are past the alignment table's bound: the LF line that
  // would have kept its ending takes the region's CRLF like every other.
  std::string region = "first\n", replacement = "first\n";
  for (int i = 0; i < 2100; ++i) {
    region += "l\r\n";
    replacement += "l\n";
  }
  std::string want = "first\r\n";
  for (int i = 0; i < 2100; ++i) want += "l\r\n";
  EXPECT_EQ(build_replacement(region, "\n", replacement), want);
  // A small one aligns.
  EXPECT_EQ(build_replacement("first\nl\r\nl\r\n", "\n", "first\nl\nl\n"), "first\nl\r\nl\r\n");
}

}  // namespace
}  // namespace remote::edit
