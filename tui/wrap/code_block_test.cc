/*
 * Compares whole blocks as plain text rows, then checks span styles separately. Expected rows
 * include the indent, which makes the wrap limits visible.
 */
#include "tui/wrap/code_block.h"

#include <gtest/gtest.h>

namespace tui::wrap {
namespace {

using Rows = std::vector<std::string>;

// The lookup finds no variable, so the theme does not depend on the environment the tests run in.
const Theme kTheme = detect_theme([](std::string_view) { return std::optional<std::string>(); });

Rows texts(const std::vector<term::Line>& lines) {
  Rows out;
  for (const auto& l : lines) out.push_back(l.text());
  return out;
}

std::string rule(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += "─";
  return s;
}

TEST(CodeBlockLines, FramesAndWrapsTheCode) {
  // Width 20 leaves 16 columns for code. The tab line needs 13, four blanks and nine characters,
  // so nothing wraps.
  const auto lines = code_block_lines("cpp", {"int main() {", "\treturn 0;", "", "}"}, 20, kTheme);
  EXPECT_EQ(texts(lines), (Rows{
                              "── cpp " + rule(13),
                              "  int main() {",
                              "      return 0;",
                              "  ",
                              "  }",
                              rule(13),
                          }));
  EXPECT_EQ(lines[0].spans[0].style, kTheme.faint_style());
  EXPECT_EQ(lines[0].spans[1].style, kTheme.muted_style());
  EXPECT_EQ(lines[0].spans[2].style, kTheme.faint_style());
  EXPECT_EQ(lines[1].spans[1].style, term::Style());
}

// "코드" takes 4 columns and its surroundings 4 more, which uses up width 8 and leaves only the
// footer's minimum of two. At width 12 code has 8 columns, room for four wide characters.
TEST(CodeBlockLines, NarrowWidthsAndLongLines) {
  // At width 8 there is no room for a rule; code wraps at 8 and then at 6.
  EXPECT_EQ(texts(code_block_lines("", {"abcdefghijklmnopq"}, 8, kTheme)),
            (Rows{"── 코드 ", "  abcdefgh", "    ijklmn", "    opq", "──"}));
  // The rule stops at 40.
  EXPECT_EQ(texts(code_block_lines("sh", {}, 200, kTheme)), (Rows{"── sh " + rule(40), rule(40)}));
  // Wide characters wrap by their columns.
  EXPECT_EQ(texts(code_block_lines("", {"한글한글한글"}, 12, kTheme))[1], "  한글한글");
}

// The fence's info string is cleaned as well as the code; spans[1] is the label.
TEST(CodeBlockLines, ControlCharactersAreShownNotSent) {
  const auto lines = code_block_lines("x\x1b[31m", {"a\x1b[2Jb"}, 40, kTheme);
  EXPECT_EQ(lines[0].spans[1].content, "x\\u{001B}[31m");
  EXPECT_EQ(lines[1].text(), "  a\\u{001B}[2Jb");
}

}  // namespace
}  // namespace tui::wrap
