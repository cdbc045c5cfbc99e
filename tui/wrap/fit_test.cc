/*
 * Checks fitting by exact strings and, separately, by measured width, then checks how to_line pads
 * and styles a row. Wide and combining characters are among the cases because there bytes,
 * characters and columns differ.
 */
#include "tui/wrap/fit.h"

#include <gtest/gtest.h>

namespace tui::wrap {
namespace {

TEST(FitWidth, CutsWithEllipsisOrFills) {
  struct Case {
    std::string text;
    size_t width;
    std::string want;
  };
  const Case cases[] = {
      {"가나다", 5, "가나…"},
      {"가나다", 4, "가… "},  // the ellipsis takes the wide character's place
      {"가나다", 6, "가나다"},
      {"ab", 5, "ab   "},
      {"abc", 0, "…"},
      {"", 0, ""},
      {"", 3, "   "},
      {"abcdef", 4, "abc…"},
      {"e\u0301x", 2, "e\u0301x"},  // a combining mark takes no column
      {"Alt+Enter, Ctrl+J", 20, "Alt+Enter, Ctrl+J   "},
      {"a very long key text here", 20, "a very long key tex…"},
  };
  for (const auto& [text, width, want] : cases) {
    const std::string got = fit_width(text, width);
    EXPECT_EQ(got, want) << text << " @" << width;
    // Width 0 is left out because the "…" that stands for a cut text takes a column itself.
    if (width > 0) {
      EXPECT_EQ(text_width(got), width) << text << " @" << width;
    }
  }
}

TEST(ToLine, FillsUpToTheFillWidth) {
  const term::Style fill_style = term::Style().set_bg(term::colors::kBlue);
  const term::Line filled = to_line({term::Span("abc")}, Fill{fill_style, 10});
  ASSERT_EQ(filled.spans.size(), 2u);
  // Seven blanks bring the three columns of "abc" up to 10.
  EXPECT_EQ(filled.spans[1], term::Span("       ", fill_style));
  EXPECT_EQ(filled.style, fill_style);

  // Twelve columns already exceed the fill's 10, so no blank span is added, but the line still
  // takes the fill style.
  const term::Line wide = to_line({term::Span("twelve chars")}, Fill{fill_style, 10});
  EXPECT_EQ(wide.spans.size(), 1u);  // never cut
  EXPECT_EQ(wide.style, fill_style);

  const term::Line plain = to_line({term::Span("a"), term::Span("b")});
  EXPECT_EQ(plain.spans.size(), 2u);
  EXPECT_EQ(plain.style, term::Style());
}

}  // namespace
}  // namespace tui::wrap
