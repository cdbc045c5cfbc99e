#include "runner/files/edit/fold.h"

#include <gtest/gtest.h>

namespace remote::edit {
namespace {

TEST(Fold, TypographicCharactersBecomePlain) {
  std::string out = "> ";
  push_str_pieces(
      "\xE2\x80\x98it\xE2\x80\x99s\xE2\x80\x93\xE2\x80\x9Cx\xE2\x80\x9D\xC2\xA0y\xE2\x88\x92"
      "\xE3\x80\x80z",
      out);
  EXPECT_EQ(out, "> 'it's-\"x\" y- z");
  // U+2000, U+2001, U+2016 and Hangul stay.
  EXPECT_EQ(fold_shapes("\u2000\u2001\u2016한"), "\u2000\u2001\u2016한");
}

TEST(Fold, OffsetsPointBackIntoTheText) {
  const FoldedText f = fold_with_offsets("a“한”");  // 1 + 3 + 3 + 3 bytes
  EXPECT_EQ(f.text, "a\"한\"");
  EXPECT_EQ(f.origin, (std::vector<size_t>{0, 1, 4, 4, 4, 7, 10}));
}

}  // namespace
}  // namespace remote::edit
