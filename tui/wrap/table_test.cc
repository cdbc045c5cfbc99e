/*
 * Checks the table layout mostly through the plain text of its lines, where padding and gaps show
 * up as exact blanks. Styles are compared separately on single spans. The column widths are read
 * back from the rule under the head, which lets the shrinking be tested without access to the
 * widths inside table_lines. The remaining tests call table_row_lines and collect_rules directly,
 * with fixed widths.
 */
#include "tui/wrap/table.h"

#include <gtest/gtest.h>

#include "tui/wrap/fit.h"

namespace tui::wrap {
namespace {

using Rows = std::vector<std::string>;
using Cells = std::vector<std::string>;

// The lookup finds nothing for every name, so no setting of the machine reaches the theme through
// it.
const Theme kTheme = detect_theme([](std::string_view) { return std::optional<std::string>(); });

Rows texts(const std::vector<term::Line>& lines) {
  Rows out;
  for (const auto& l : lines) out.push_back(l.text());
  return out;
}

TEST(TableLines, GridWhenTheColumnsFit) {
  // Hangul takes two columns a character: "긴 이름" is 2 + 1 + 4 = 7 wide and sets the first column,
  // "12345" sets the second to 5.
  const auto lines = table_lines({"이름", "값"}, {{"a", "12345"}, {"긴 이름", "1"}}, 40, kTheme);
  EXPECT_EQ(texts(lines), (Rows{
                              "이름     값   ",
                              "───────  ─────",
                              "a        12345",
                              "긴 이름  1    ",
                          }));
  // Head in the text colour and bold, the rule faint, the body plain.
  EXPECT_EQ(lines[0].spans[0].style,
            term::Style().set_fg(kTheme.text).add_modifier(term::mod::kBold));
  ASSERT_EQ(lines[1].spans.size(), 1u);
  EXPECT_EQ(lines[1].spans[0].style, kTheme.faint_style());
  EXPECT_EQ(lines[2].spans[0].style, term::Style());
}

// The rule under the head shows the widths the columns got.
std::vector<size_t> rule_widths(const std::vector<term::Line>& lines) {
  // Works only on a grid whose head takes one line, as it reads the second line as the rule. "─"
  // is three bytes in UTF-8, hence the step of 3; a blank closes the current run, and the second
  // blank of a gap finds no run to close.
  std::vector<size_t> out;
  size_t run = 0;
  const std::string rule = lines.at(1).text();
  for (size_t i = 0; i < rule.size();) {
    if (rule.compare(i, 3, "─") == 0) {
      ++run;
      i += 3;
    } else {
      if (run) out.push_back(run);
      run = 0;
      ++i;
    }
  }
  // The last column has no gap after it, so its run is still open here.
  if (run) out.push_back(run);
  return out;
}

TEST(TableLines, WidestColumnsShrinkFirstRightmostOnATie) {
  const std::string thirty(30, 'x');
  const Cells row{thirty, thirty, thirty};
  const auto at60 = table_lines({"a", "b", "c"}, {row}, 60, kTheme);
  // The three columns may share 60 - 4 = 56 columns, and 19 + 19 + 18 is 56.
  EXPECT_EQ(rule_widths(at60), (std::vector<size_t>{19, 19, 18}));
  for (const auto& l : at60) EXPECT_LE(l.width(), 60u);
  // At 37 they shrink to 11 each, below their text: records instead.
  const auto at37 = table_lines({"a", "b", "c"}, {row}, 37, kTheme);
  EXPECT_EQ(texts(at37), (Rows{
                             "a: " + thirty,
                             "b: " + thirty,
                             "c: " + thirty,
                         }));
}

TEST(TableLines, RecordsWhenColumnsCannotFit) {
  // The third cell of the second row makes a third column of 5. Even with the other two shrunk to
  // 6 the grid needs 6 + 6 + 5 + 4 = 21 columns, one more than the 20 given.
  const auto lines = table_lines(
      {"파일", "설명"},
      {{"src/main.cc", "프로그램의 시작점과 명령 분기"}, {"README.md", "사용법", "extra"}}, 20,
      kTheme);
  EXPECT_EQ(texts(lines), (Rows{
                              "파일: src/main.cc",
                              "설명: 프로그램의",
                              "  시작점과 명령 분기",
                              "─",
                              "파일: README.md",
                              "설명: 사용법",
                              ": extra",
                          }));
  // The label is a span of its own, so the head style does not run on into the value.
  EXPECT_EQ(lines[0].spans[0].content, "파일: ");
  EXPECT_EQ(lines[0].spans[0].style,
            term::Style().set_fg(kTheme.text).add_modifier(term::mod::kBold));
  EXPECT_EQ(lines[3].spans[0].style, kTheme.faint_style());
}

TEST(TableLines, HeadOnlyAndExtraCells) {
  EXPECT_EQ(texts(table_lines({"a", "b"}, {}, 40, kTheme)), (Rows{"a  b", "─  ─"}));
  EXPECT_TRUE(table_lines({}, {}, 40, kTheme).empty());
  // A row longer than the head gets a column with an empty head cell.
  EXPECT_EQ(texts(table_lines({"a"}, {{"1", "2"}}, 40, kTheme)), (Rows{"a   ", "─  ─", "1  2"}));
  // Nothing fits: a head without rows gives no records.
  const std::string wide(40, 'w');
  // Both columns shrink to 9, as 9 + 2 + 9 = 20, which is under the record limit and below their
  // text.
  EXPECT_TRUE(table_lines({wide, wide}, {}, 20, kTheme).empty());
}

TEST(TableLines, ALongHeadCellWrapsInsideItsColumn) {
  const std::string head(60, 'h');
  // The cap of 48 applies although 100 columns are free. The head then wraps as 48 + 12, and the
  // table stays a grid because the cap is not counted as shrinking.
  const auto lines = table_lines({head}, {{"x"}}, 100, kTheme);
  EXPECT_EQ(texts(lines), (Rows{std::string(48, 'h'), std::string(12, 'h') + std::string(36, ' '),
                                [] {
                                  std::string r;
                                  for (int i = 0; i < 48; ++i) r += "─";
                                  return r;
                                }(),
                                "x" + std::string(47, ' ')}));
}

TEST(TableRowLines, TallestCellSetsTheHeight) {
  // Three columns of 4 and two gaps of 2 make 16, also on the lines where the outer cells have run
  // out.
  const auto lines = table_row_lines({4, 4, 4}, {"a", "bbbb cccc dddd", "ee ff"}, {});
  EXPECT_EQ(texts(lines), (Rows{"a     bbbb  ee  ", "      cccc  ff  ", "      dddd      "}));
  for (const auto& l : lines) EXPECT_EQ(l.width(), 16u);
}

TEST(TableRowLines, MissingAndEmptyCellsKeepTheColumnsAligned) {
  EXPECT_EQ(texts(table_row_lines({3, 2}, {}, {})), (Rows{"       "}));
  // "가나" fills the 4 columns; the two missing cells add 2 + 2 and 2 + 1 blanks.
  EXPECT_EQ(texts(table_row_lines({4, 2, 1}, {"가나"}, {})), (Rows{"가나       "}));
  EXPECT_EQ(collect_rules({1, 3}), (Rows{"─", "───"}));
}

}  // namespace
}  // namespace tui::wrap
