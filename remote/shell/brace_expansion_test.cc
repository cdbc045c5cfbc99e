#include "remote/shell/brace_expansion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace remote::danger {
namespace {

std::vector<std::string> sorted(std::vector<std::string> words) {
  std::ranges::sort(words);
  return words;
}

// Lists and letter sequences make their words, nested ones too; "${" opens
// none; a list too long to make is nothing.
TEST(BraceExpansion, WordsTheShellMakes) {
  struct Case {
    std::string word;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"{/,x}", {"/", "x"}},
      {"a{b,c{d,e}}", {"ab", "acd", "ace"}},
      {"/{h..h}ome", {"/home"}},
      {"{a..c}", {"a", "b", "c"}},
      {"{a..e..2}", {"a", "c", "e"}},
      {"x{1..9000}", {"x1"}},
      {"${HOME}", {"${HOME}"}},
      {"${HOME}{/,x}", {"${HOME}/", "${HOME}x"}},
      {"{x}", {"{x}"}},
      {"plain", {"plain"}},
  };
  for (const Case& c : cases) {
    const auto words = brace_alternatives(c.word);
    ASSERT_TRUE(words.has_value()) << c.word;
    EXPECT_EQ(sorted(*words), sorted(c.words)) << c.word;
  }
  std::string groups;
  for (int k = 0; k < 64; ++k) groups += "{a,b}";
  EXPECT_FALSE(brace_alternatives(groups).has_value());
}

}  // namespace
}  // namespace remote::danger
