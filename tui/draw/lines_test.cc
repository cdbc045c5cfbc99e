/*
 * Checks the window, the wrapping widths and the prefixes of the line builders on texts short
 * enough to count by hand.
 */
#include "tui/draw/lines.h"

#include <gtest/gtest.h>

namespace tui::draw {
namespace {

using term::Line;
using term::Span;

std::vector<std::string> texts(const std::vector<wrap::SpanRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(wrap::row_text(r));
  return out;
}

TEST(LineCopies, WindowAndDimming) {
  Line styled("b");
  // Puts dim among the removed modifiers, so the dimmed copy must clear it there as well as add
  // it.
  styled.style.remove_modifier(term::mod::kDim);
  const std::vector<Line> lines = {Line("a"), styled, Line("c")};
  EXPECT_TRUE(collect_line_copies(lines, 3, 2, false).empty());
  EXPECT_TRUE(collect_line_copies(lines, 9, 2, true).empty());
  // Five are asked for from index 1, but only two lines remain.
  const auto copies = collect_line_copies(lines, 1, 5, true);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].text(), "b");
  // Dimmed: added, and no longer among the removed modifiers.
  EXPECT_EQ(copies[0].style.add, term::mod::kDim);
  EXPECT_EQ(copies[0].style.sub, 0);
  EXPECT_EQ(collect_line_copies(lines, 0, 1, false), std::vector<Line>{Line("a")});
}

TEST(ChainedLines, PiecesWrapTenColumnsNarrower) {
  EXPECT_EQ(texts(collect_chained_lines("ab\n", {}, 40)), (std::vector<std::string>{"ab", ""}));
  // Ten columns or fewer wrap at zero, which the wrapper reads as four.
  EXPECT_EQ(texts(collect_chained_lines("abcdef", {}, 10)),
            (std::vector<std::string>{"abcd", "ef"}));
  // Width 19 leaves 9 columns: "one two" takes 7, and "three" no longer fits.
  EXPECT_EQ(texts(collect_chained_lines("one two three", {}, 19)),
            (std::vector<std::string>{"one two", "three"}));
}

TEST(ConsentLines, EachSpanAfterThePrefixes) {
  // The prefixes take 2 of the 10 columns; in the 8 left the first text breaks at its blank, while
  // "second" fits.
  const auto lines =
      collect_consent_lines({Span("first line"), Span("second")}, 10, Span("> "), Span("  "));
  std::vector<std::string> got;
  for (const auto& l : lines) got.push_back(l.text());
  EXPECT_EQ(got, (std::vector<std::string>{"> first", "  line", "> second"}));
}

}  // namespace
}  // namespace tui::draw
