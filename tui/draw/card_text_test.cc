/*
 * Tests how paragraphs are wrapped and appended by push_wrapped and its variants, and how the
 * lookup returned by model_name_of behaves. Each test builds its own lines or state, then compares
 * row texts or whole lines.
 */
#include "tui/draw/card_text.h"

#include <gtest/gtest.h>

#include "tui/draw/model_name.h"

namespace tui::draw {
namespace {

std::vector<std::string> texts(const std::vector<term::Line>& lines) {
  std::vector<std::string> out;
  for (const term::Line& l : lines) out.push_back(l.text());
  return out;
}

// The second word alone is 8 columns wide, so it exactly fills a row at the minimum width;
// counting bytes instead of columns would break the rows elsewhere.
const std::string kParagraph = "명령을 실행해도 될까요 make build test";

TEST(CardText, NarrowWidthsWrapAtEightColumns) {
  for (size_t narrow : {0u, 3u, 7u}) {
    std::vector<term::Line> a, b;
    push_wrapped_min8(narrow, a, {term::Span(kParagraph)}, {}, {});
    push_wrapped(8, b, {term::Span(kParagraph)}, {}, {});
    EXPECT_EQ(a, b) << narrow;
  }
  std::vector<term::Line> wide, same;
  push_wrapped_min8(12, wide, {term::Span(kParagraph)}, {}, {});
  push_wrapped(12, same, {term::Span(kParagraph)}, {}, {});
  EXPECT_EQ(wide, same);
  EXPECT_NE(wide.size(), 0u);
}

TEST(CardText, PrefixesAndAppending) {
  std::vector<term::Line> lines = {term::Line("before")};
  // At 10 columns "> one two" takes 9, while "  three four" would need 12, so the last two words
  // get a row each.
  push_wrapped(10, lines, {term::Span("one two three four")}, {term::Span("> ")},
               {term::Span("  ")});
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"before", "> one two", "  three", "  four"}));
  for (const term::Line& l : lines) EXPECT_LE(l.width(), 10u);
}

TEST(CardText, IndentedRowsAllStartWithABlank) {
  std::vector<term::Line> lines;
  push_indented(8, lines, {term::Span("alpha beta gamma")});
  EXPECT_EQ(texts(lines), (std::vector<std::string>{" alpha", " beta", " gamma"}));
}

TEST(ModelNameOf, KeepsItsOwnCopyOfTheList) {
  TuiState s;
  s.models = {
      remote::json::parse(R"({"id": "m1", "model": "x/solar-pro", "tier": "medium"})").value()};
  const ModelNameOf name = model_name_of(s);
  // Clearing the state's list shows that the lookup does not read through to it; an id that was
  // not in the list still gets a name.
  s.models.clear();
  EXPECT_EQ(name("m1"), "Solar Pro · 사내 중간 모델");
  EXPECT_EQ(name("small-tiny-1b"), "1B · 사내 작은 모델");
}

}  // namespace
}  // namespace tui::draw
