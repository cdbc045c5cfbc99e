/*
 * Checks how inline_spans splits marked-up text into styled spans. The expected styles are derived
 * from one base style, and whole span lists are compared, so a wrong split fails as well as a
 * wrong style. Markers are gone from the expected text, and an escape character appears as visible
 * text.
 */
#include "tui/wrap/inline.h"

#include <gtest/gtest.h>

namespace tui::wrap {
namespace {

using term::Span;
using term::Style;
namespace mod = term::mod;

const Theme kTheme = detect_theme([](std::string_view) { return std::optional<std::string>(); });

TEST(InlineSpans, BoldAndCode) {
  const Style base = Style().set_fg(kTheme.text);
  const Style bold = Style(base).add_modifier(mod::kBold);
  const Style code = Style(base).set_fg(kTheme.blue);
  struct Case {
    std::string text;
    std::vector<Span> spans;
  };
  // A lone asterisk stays text, but a backquote that is never closed still styles the rest as
  // code.
  const Case cases[] = {
      {"a **b** c", {Span("a ", base), Span("b", bold), Span(" c", base)}},
      {"a * b", {Span("a * b", base)}},
      {"`x**y`", {Span("x**y", code)}},
      {"see `rest", {Span("see ", base), Span("rest", code)}},
      {"**bold `code` bold**",
       {Span("bold ", bold), Span("code", Style(bold).set_fg(kTheme.blue)), Span(" bold", bold)}},
      {"[문서](https://h/x) \\_x\\_", {Span("문서 (https://h/x) _x_", base)}},
      {"a\x1b[31mb", {Span("a\\u{001B}[31mb", base)}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(inline_spans(c.text, base, kTheme), c.spans) << c.text;
}

TEST(InlineSpans, BoldTakesBoldOutOfTheRemovedModifiers) {
  // Both modifiers start out removed; bold may lift kBold from sub but must leave kDim there.
  const Style base = Style().remove_modifier(mod::kBold | mod::kDim);
  const auto spans = inline_spans("**b**", base, kTheme);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].style.add, mod::kBold);
  EXPECT_EQ(spans[0].style.sub, mod::kDim);
}

}  // namespace
}  // namespace tui::wrap
