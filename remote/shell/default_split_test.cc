#include "remote/shell/default_split.h"

#include <gtest/gtest.h>

namespace remote::danger {
namespace {

TEST(DefaultSplit, WhichExpansionsTakeADefaultTheShellSplits) {
  struct Case {
    std::u32string text;
    bool splits;
  };
  const Case cases[] = {
      {U"${X:-a b}", true},  {U"${X-a b}", true},    {U"${X:=a b}", true},  {U"${X+a b}", true},
      {U"${!X:-a b}", true}, {U"${1:-a b}", true},   {U"${@:-a b}", true},  {U"${X#a b}", false},
      {U"${X%% *}", false},  {U"${X/a/b c}", false}, {U"${X:?a b}", false}, {U"${X: -1}", false},
      {U"${#X}", false},     {U"${X}", false},       {U"${", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_splitting_default(c.text, 0), c.splits);
}

TEST(DefaultSplit, CutsAtBlanksAndKeepsTheOpeningInTheFirstWord) {
  // "x${X:-a ${Y:-b c}d}y": the braces at 1 and 8, the blanks at 7 and 14.
  const std::string text = "x${X:-a ${Y:-b c}d}y";
  const std::vector<BraceSpan> braces = {{1, 18}, {8, 16}};
  const std::vector<CutWord> words = cut_at_blanks(text, {1, 8}, braces, {7, 14});
  const std::vector<CutWord> want = {
      {"x${X:-a}", {1}},
      {"${Y:-b}", {0}},
      {"cdy", {}},
  };
  EXPECT_EQ(words, want);
  // An unclosed one is closed where each word ends; two blanks make an
  // empty word between them.
  EXPECT_EQ(cut_at_blanks("${X:-a  b", {}, {{0, std::string::npos}}, {6, 7}),
            (std::vector<CutWord>{{"${X:-a}", {}}, {"", {}}, {"b", {}}}));
}

}  // namespace
}  // namespace remote::danger
