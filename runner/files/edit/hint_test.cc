#include "runner/files/edit/hint.h"

#include <gtest/gtest.h>

namespace remote::edit {
namespace {

constexpr std::string_view kApplied =
    "new_string 이 이미 파일에 있습니다. 이 고치기는 이미 적용됐을 수 있습니다";

// "line 1\nline 2\n..." up to `n`.
std::string numbered(size_t n) {
  std::string out;
  for (size_t i = 1; i <= n; ++i) out += "line " + std::to_string(i) + "\n";
  return out;
}

TEST(NotFoundHint, ClosestLinesFromTheFirstAgreeingLine) {
  // Old lines 5 to 8 with line 6 changed, after a line the file lacks.
  const std::string file = numbered(20);
  auto hint = not_found_hint(file, "nowhere\nline 5\nline six\nline 7\n  line   8", "x");
  ASSERT_TRUE(hint);
  EXPECT_EQ(*hint,
            "파일에서 가장 가까운 줄:\n    5\tline 5\n    6\tline 6\n    7\tline 7\n    8\tline 8");
}

TEST(NotFoundHint, NeedsHalfOfTheMeaningfulLines) {
  // Two of five meaningful old lines agree, each on a different offset.
  EXPECT_EQ(not_found_hint(numbered(9), "line 2\nfoo\nbar\nline 9\nbaz", "x"), std::nullopt);
  // Punctuation never votes, but agrees as a row; at most 12 lines show.
  const std::string file = "a()\n{\n" + numbered(20) + "}\n";
  auto hint = not_found_hint(file, "a()\n{\nnot here\n}", "x");
  ASSERT_TRUE(hint);
  EXPECT_EQ(*hint, "파일에서 가장 가까운 줄:\n    1\ta()\n    2\t{");
  hint = not_found_hint(file, "a()\n{\n" + numbered(30), "x");
  ASSERT_TRUE(hint);
  EXPECT_TRUE(hint->ends_with("\n   12\tline 10")) << *hint;
}

TEST(NotFoundHint, NumbersAndLongLines) {
  std::string file(123455, '\n');
  file += "target line\n" + std::string(201, 'x') + "\n" + std::string(200, 'y');
  auto hint = not_found_hint(
      file, "target line\n" + std::string(201, 'x') + "\n" + std::string(200, 'y') + "\nmissing",
      "x");
  ASSERT_TRUE(hint);
  EXPECT_EQ(*hint, "파일에서 가장 가까운 줄:\n123456\ttarget line\n123457\t" +
                       std::string(200, 'x') + "…\n123458\t" + std::string(200, 'y'));
}

TEST(NotFoundHint, AlreadyApplied) {
  const std::string file = "x = compute(“a”, b);\nother\n";
  // 20 characters of new text (trimmed), found through folding, win over
  // closest lines.
  EXPECT_EQ(not_found_hint(file, "other", "x = compute(\"a\", b);\n"), kApplied);
  // 19 characters are too few: the closest lines follow instead.
  EXPECT_EQ(not_found_hint(file, "other", "x = compute(\"a\", b)"),
            "파일에서 가장 가까운 줄:\n    2\tother");
}

TEST(LooseLine, FoldsShapesAndBlankRuns) {
  EXPECT_EQ(loose_line("  foo(a,  b)\t"), "foo(a, b)");
  EXPECT_EQ(loose_line("‘foo(a,\u00A0b)’"), "'foo(a, b)'");
  EXPECT_EQ(loose_line(" \t "), "");
  const std::vector<std::string_view> old = {"foo(a,  b)", " "}, file = {"x", "foo(a, b)", ""};
  EXPECT_TRUE(normalized_line_eq(old, file, 1, 0));
  EXPECT_FALSE(normalized_line_eq(old, file, 1, 1));  // an empty loose form never agrees
  EXPECT_FALSE(normalized_line_eq(old, file, 5, 0));
  EXPECT_FALSE(normalized_line_eq(old, file, -1, 0));
}

}  // namespace
}  // namespace remote::edit
