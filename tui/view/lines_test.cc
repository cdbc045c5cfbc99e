#include "tui/view/lines.h"

#include <gtest/gtest.h>

#include "tui/view/test_view.h"

namespace tui::view {
namespace {

using term::Span;
using testing::texts;

TEST(WrappedParagraph, RowsAndPrefixes) {
  struct Case {
    std::string text;
    size_t width;
    Spans prefix;
    std::optional<Span> cont;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      // Nothing to show still gives the indent and the prefix.
      {"", 20, {Span("! ")}, Span("  "), {"   ! "}},
      // Line feeds end rows; every later row starts with indent and continuation.
      {"one\ntwo\n\nthree",
       20,
       {Span("- ")},
       Span("  "),
       {"   - one", "     two", "     ", "     three"}},
      // No continuation: later rows carry the indent only.
      {"alpha beta gamma", 12, {Span("* ")}, std::nullopt, {"   * alpha", "   beta", "   gamma"}},
  };
  for (const auto& c : cases) {
    Lines lines;
    push_wrapped_paragraph(lines, {Span(c.text)}, c.width, c.prefix, c.cont);
    EXPECT_EQ(texts(lines), c.rows) << c.text;
  }
}

TEST(WrappedParagraph, WidthsBelowFourWrapAsFour) {
  Lines four;
  push_wrapped_paragraph(four, {Span("abcdef")}, 4);
  for (size_t w : {0u, 1u, 2u, 3u}) {
    Lines lines;
    push_wrapped_paragraph(lines, {Span("abcdef")}, w);
    EXPECT_EQ(lines, four) << w;
  }
  EXPECT_EQ(texts(four),
            (std::vector<std::string>{"   a", "   b", "   c", "   d", "   e", "   f"}));
}

TEST(PrefixedParagraph, ThePrefixIsTheWholeFirstMargin) {
  Lines lines;
  push_prefixed_paragraph(lines, {Span("first second")}, 10, {Span(" "), Span("› ")});
  EXPECT_EQ(texts(lines), (std::vector<std::string>{" › first", "   second"}));
}

TEST(UniqueEntry, ShowsEachTextOnce) {
  std::vector<std::string> seen = {"요약"};
  Lines lines;
  const term::Style muted = term::Style().add_modifier(term::mod::kDim);
  push_unique_entry(seen, 40, lines, "요약", muted, "· ");
  push_unique_entry(seen, 40, lines, "", muted, "· ");
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(seen, std::vector<std::string>{"요약"});
  push_unique_entry(seen, 40, lines, "요약 ", muted, "· ");  // differs by a blank
  push_unique_entry(seen, 40, lines, "요약 ", muted, "· ");
  ASSERT_EQ(lines.size(), 1u);
  // Prefix and text share their style, so they share one span.
  EXPECT_EQ(lines[0], term::Line({Span("   "), Span("· 요약", muted)}));
}

TEST(LineWriter, EscapesControlsThatReachASpan) {
  Lines lines;
  push_wrapped_paragraph(lines,
                         {Span("a\x1b[2Jb\tc\xc2\x9b"
                               "31m\x7f\xff")},
                         60, {Span("\x07")});
  ASSERT_EQ(lines.size(), 1u);
  // Tab still lays out as blanks; the rest turns visible.
  EXPECT_EQ(lines[0].text(), "   \\u{0007}a\\u{001B}[2Jb    c\\u{009B}31m\\u{007F}\xef\xbf\xbd");

  Lines ready;
  push_line(ready, term::Line({Span("x\ty\n\x1bz")}));
  EXPECT_EQ(ready[0].text(), "x\\u{0009}y\\u{000A}\\u{001B}z");
}

}  // namespace
}  // namespace tui::view
