#include "tui/wrap/wrap_visible.h"

#include <gtest/gtest.h>

namespace tui::wrap {
namespace {

using Rows = std::vector<std::string>;

Theme glyphs(bool unicode) {
  return detect_theme([unicode](std::string_view name) -> std::optional<std::string> {
    if (unicode && name == "WT_SESSION") return "1";
    return std::nullopt;
  });
}

Rows texts(const std::vector<SpanRow>& rows) {
  Rows out;
  for (const auto& r : rows) out.push_back(row_text(r));
  return out;
}

const term::Style kText;
const term::Style kMark = term::Style().add_modifier(term::mod::kDim);

TEST(WrapVisible, MarksTabsLineEndsAndOuterBlanks) {
  const Theme u = glyphs(true);
  struct Case {
    std::string text;
    size_t width;
    Rows rows;
  };
  const Case cases[] = {
      {"ls  \n", 20, {"ls␣␣⏎", ""}},
      {"a b", 20, {"a b"}},
      {"   ", 20, {"␣␣␣"}},
      {"", 20, {""}},
      {"\n\nx", 20, {"⏎", "⏎", "x"}},
      {"a\tb", 20, {"a⇥b"}},
      {"abcdefghijk", 3, {"abcdef", "↪ ghij", "↪ k"}},  // 6 columns, then 4 after the mark
      {"abcde fgh", 6, {"abcde␣", "↪ fgh"}},            // a blank at a row's end is shown
      {"abcdef ghi", 6, {"abcdef", "↪ ␣ghi"}},          // and at a row's start
  };
  for (const auto& c : cases)
    EXPECT_EQ(texts(wrap_visible(c.text, c.width, kText, kMark, u)), c.rows) << c.text;
}

TEST(WrapVisible, MarksAreDrawnInTheMarkStyle) {
  const auto rows = wrap_visible("ab\t", 20, kText, kMark, glyphs(true));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (SpanRow{term::Span("ab", kText), term::Span("⇥", kMark)}));
  const auto cont = wrap_visible("abcdefgh", 6, kText, kMark, glyphs(true));
  ASSERT_EQ(cont.size(), 2u);
  EXPECT_EQ(cont[1], (SpanRow{term::Span("↪ ", kMark), term::Span("gh", kText)}));
}

// With the ASCII glyphs "\t" and "\n" take two columns; a row never holds
// more than it can show, so the end of a command is never cut off unseen.
TEST(WrapVisible, AsciiMarksTakeTheirRealWidth) {
  const Theme ascii = glyphs(false);
  EXPECT_EQ(texts(wrap_visible("abcd\t\tx", 6, kText, kMark, ascii)), (Rows{"abcd\\t", "> \\tx"}));
  EXPECT_EQ(texts(wrap_visible("abcde\nf", 6, kText, kMark, ascii)), (Rows{"abcde", "> \\n", "f"}));
  const std::string command = "rm -rf \t build\t\t\n  cmake --build .  \n\t";
  for (const bool unicode : {false, true})
    for (size_t width = 6; width < 20; ++width)
      for (const auto& row : wrap_visible(command, width, kText, kMark, glyphs(unicode)))
        EXPECT_LE(row_width(row), width) << row_text(row) << " @" << width;
}

}  // namespace
}  // namespace tui::wrap
