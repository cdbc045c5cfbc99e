#include "tui/view/markdown.h"

#include <gtest/gtest.h>

#include "tui/view/test_view.h"

namespace tui::view {
namespace {

using Rows = std::vector<std::string>;

Rows md(std::string_view text, size_t width = 40) {
  Lines lines;
  push_markdown(lines, text, testing::colour_theme(), width);
  return testing::texts(lines);
}

TEST(Markdown, LineKinds) {
  struct Case {
    std::string text;
    Rows rows;
  };
  const Case cases[] = {
      {"", {}},
      {"\n\n", {"", ""}},
      {"---", {"   ────────────────────────"}},
      {"- item", {"   • item"}},
      {"  - nested", {"     • nested"}},
      {"        - deep", {"         • deep"}},  // three levels at most
      {"3) third", {"   3. third"}},
      {"1234. not a list", {"   1234. not a list"}},
      {"### Title **x**", {"   Title x"}},
      {"> quoted", {"   │ quoted"}},
      // The wrapper drops the blanks a row starts with.
      {"   plain", {"   plain"}},
      // Two backticks open no fence: a paragraph of empty inline code.
      {"``", {"   "}},
      {"a\r\nb", {"   a", "   b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(md(c.text), c.rows) << c.text;
}

TEST(Markdown, FencesHoldTheirLinesAsCode) {
  const Rows rows = md("```rust\n# not a heading\n| a | b |\n```\nafter");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(rows[0].starts_with("   ── rust ")) << rows[0];
  EXPECT_EQ(rows[1], "     # not a heading");
  EXPECT_EQ(rows[2], "     | a | b |");
  EXPECT_TRUE(rows[3].starts_with("   ──")) << rows[3];
  EXPECT_EQ(rows[4], "   after");
  // A fence never closed is still shown at the end.
  const Rows open = md("```\nlet x = 1;");
  ASSERT_EQ(open.size(), 3u);
  EXPECT_TRUE(open[0].starts_with("   ── 코드 ")) << open[0];
  EXPECT_EQ(open[1], "     let x = 1;");
}

TEST(Markdown, TablesNeedABodyRow) {
  EXPECT_EQ(md("| a | b |\n|---|---|"), (Rows{"   | a | b |", "   |---|---|"}));
  const Rows table = md("| 이름 | 수 |\n|---|---|\n| 가 | 1 |\n\nafter");
  EXPECT_EQ(table, (Rows{"   이름  수", "   ────  ──", "   가    1 ", "", "   after"}));
  // A line without "|" ends the table and is read on its own.
  EXPECT_EQ(md("|a|b|\n|-|-|\n|1|2|\n- next").back(), "   • next");
}

TEST(Markdown, StylesOfParagraphKinds) {
  const Theme theme = testing::colour_theme();
  Lines lines;
  push_markdown(lines, "## Head\n- item\n> a quote long enough to wrap", theme, 20);
  const std::string styled = testing::styled(lines, theme);
  EXPECT_EQ(styled,
            "   «+bold|Head»\n"
            "   «red|• »item\n"
            "   «muted|│ a quote long»\n"
            "   «muted|│ enough to wrap»\n");
}

}  // namespace
}  // namespace tui::view
