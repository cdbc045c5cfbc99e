/*
 * Checks word wrapping in three ways. A table of cases compares the row texts exactly, covering
 * breaks, prefixes, tabs, line feeds and wide characters. One test compares whole spans to see
 * styles survive a wrap, and the last one runs mixed text through a range of widths and checks
 * only that no row is too wide.
 */
#include "tui/wrap/wrap_spans.h"

#include <gtest/gtest.h>

namespace tui::wrap {
namespace {

using Rows = std::vector<std::string>;
using term::Span;

Rows texts(const std::vector<SpanRow>& rows) {
  Rows out;
  for (const auto& r : rows) out.push_back(row_text(r));
  return out;
}

// An empty prefix is passed as no span at all.
Rows wrap(const std::string& text, size_t width, const std::string& first = "",
          const std::string& cont = "") {
  std::vector<Span> f, c;
  if (!first.empty()) f.push_back(Span(first));
  if (!cont.empty()) c.push_back(Span(cont));
  return texts(wrap_spans({Span(text)}, width, f, c));
}

TEST(WrapSpans, Rows) {
  struct Case {
    std::string text;
    size_t width;
    std::string first, cont;
    Rows rows;
  };
  // Twelve letters at width 4 with a two-blank continuation fill 4 columns on the first row and 2
  // on each later one: 4 + 4 × 2 = 12. The ten-blank prefix is wider than the row, so each
  // continuation row takes a single letter.
  const Case cases[] = {
      {"  hello", 10, "", "", {"hello"}},
      {"aaa bbbb", 4, "", "", {"aaa", "bbbb"}},
      {"path/to/file.txt", 8, "", "", {"path/to/", "file.txt"}},
      {"(abc)", 3, "", "", {"(abc", ")"}},  // "(" does not break on its own
      {"aaaaaaaaaaaa", 4, "", "  ", {"aaaa", "  aa", "  aa", "  aa", "  aa"}},
      {"abc", 4, "", "          ", {"abc"}},
      {"abcdef", 4, "", "          ", {"abcd", "          e", "          f"}},
      {"a\n\nb", 20, "", "> ", {"a", "> ", "> b"}},
      {"a\n", 20, "", "> ", {"a"}},
      {"", 20, "» ", "", {"» "}},
      {"a\tb", 20, "", "", {"a    b"}},
      {"abc\tb", 6, "", "", {"abc", "b"}},  // the tab stops at the width, the row is trimmed
      {"a b", 2, "", "", {"a b"}},          // widths below 4 wrap at 4
      {"one two\n   three", 20, "", "", {"one two", "three"}},
      {"한글 단어를 줄바꿈합니다", 10, "", "", {"한글", "단어를", "줄바꿈합니", "다"}},
      {"hello world", 8, "* ", "  ", {"* hello", "  world"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wrap(c.text, c.width, c.first, c.cont), c.rows) << c.text << " @" << c.width;
}

TEST(WrapSpans, SpansKeepTheirStylesAcrossRows) {
  const term::Style bold = term::Style().add_modifier(term::mod::kBold);
  const term::Style red = term::Style().set_fg(term::colors::kRed);
  // The prefix, "plain" and a blank take 8 of 12 columns. "boldword" and "x" form one word of 9,
  // so both move to the next row, and the blank left behind is trimmed.
  const auto rows = wrap_spans({Span("plain ", {}), Span("boldword", bold), Span("x", bold)}, 12,
                               {Span("> ", red)}, {Span("  ")});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (SpanRow{Span("> ", red), Span("plain", {})}));
  // Equal styles of two spans share one span.
  EXPECT_EQ(rows[1], (SpanRow{Span("  ", {}), Span("boldwordx", bold)}));
}

TEST(WrapSpans, EveryRowFitsTheWidth) {
  const std::string text =
      "긴 문장과 long_words_without_breaks, paths/like/this.txt 그리고\t탭과\n줄바꿈이 섞인 글";
  // Starts at 4, the least width the wrapper uses. The prefixes take 2, which leaves just enough
  // for one two-column character.
  for (size_t width = 4; width < 30; ++width)
    for (const auto& row : wrap_spans({Span(text)}, width, {Span("> ")}, {Span("  ")}))
      EXPECT_LE(row_width(row), width) << row_text(row) << " @" << width;
}

}  // namespace
}  // namespace tui::wrap
