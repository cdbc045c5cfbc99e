/*
 * Renders boxes and rules into small in-memory buffers with GoogleTest and compares whole rows, so
 * borders, padding and wide characters are checked by column. Each case builds a theme with or
 * without colour first, since the colour and depth passed to draw_box come from it; single cells
 * are then read back for their style.
 */
#include "tui/draw/box.h"

#include <gtest/gtest.h>

#include "tui/term/buffer.h"

namespace tui::draw {
namespace {

using Rows = std::vector<std::string>;
using term::Style;

// The lookup passed to detect_theme answers for NO_COLOR alone, and for that just when colour is
// false; other names count as unset.
Theme theme_with(bool colour) {
  return detect_theme([colour](std::string_view name) -> std::optional<std::string> {
    if (!colour && name == "NO_COLOR") return "";
    return std::nullopt;
  });
}

Rows render(const term::Block& box, uint16_t w, uint16_t h) {
  term::Buffer buf(term::Rect{0, 0, w, h});
  box.render(buf.area(), buf);
  return buf.rows();
}

TEST(DrawBox, TitleAndNoteOnTheTopBorder) {
  const Theme t = theme_with(true);
  const auto plain =
      draw_box(t.muted, t.depth, term::Line(" 질문 "), std::nullopt, t.faint_style());
  EXPECT_EQ(plain.title_count(), 1u);
  // Each Hangul syllable fills two columns: corner 1, title 6, rule 8 and corner 1 make 16.
  EXPECT_EQ(render(plain, 16, 3),
            (Rows{"┌ 질문 ────────┐", "│              │", "└──────────────┘"}));

  const auto noted = draw_box(t.muted, t.depth, term::Line(" 질문 "), "1/2", t.faint_style());
  EXPECT_EQ(noted.title_count(), 2u);
  term::Buffer buf(term::Rect{0, 0, 16, 3});
  noted.render(buf.area(), buf);
  EXPECT_EQ(buf.rows()[0], "┌ 질문 ─── 1/2 ┐");
  // The corner, title and three dashes fill columns 0 to 9 and the note's own blank column 10.
  EXPECT_EQ(buf.at(11, 0).fg, t.muted);  // the note's "1"
  EXPECT_EQ(buf.at(0, 0).fg, t.faint);
  EXPECT_EQ(noted.inner(buf.area()), (term::Rect{1, 1, 14, 1}));
}

TEST(DrawBox, NoteWithoutColourIsDim) {
  const Theme t = theme_with(false);
  const auto box = draw_box(t.muted, t.depth, term::Line("t"), "n", t.faint_style());
  term::Buffer buf(term::Rect{0, 0, 8, 2});
  box.render(buf.area(), buf);
  EXPECT_EQ(buf.rows()[0], "┌t── n ┐");
  EXPECT_EQ(buf.at(5, 0).fg, term::Color::reset());
  EXPECT_TRUE(buf.at(5, 0).modifiers & term::mod::kDim);
}

TEST(DrawRule, SaturatesAtTheEdges) {
  const Theme t = theme_with(true);
  term::Buffer buf(term::Rect{0, 0, 6, 2});
  draw_rule(buf, t, 1, 0, 3);
  draw_rule(buf, t, 2, 1, 0);  // width 0 draws nothing
  EXPECT_EQ(buf.rows(), (Rows{" ───  ", "      "}));
  EXPECT_EQ(buf.at(1, 0).fg, t.faint);

  term::Buffer edge(term::Rect{65530, 65530, 5, 5});
  draw_rule(edge, t, 65532, 65535, 10);  // no row left at the last coordinate
  // The end stops at 65535 instead of wrapping round, which leaves columns 65532 to 65534.
  draw_rule(edge, t, 65532, 65534, 65535);
  EXPECT_EQ(edge.rows(), (Rows{"     ", "     ", "     ", "     ", "  ───"}));
}

}  // namespace
}  // namespace tui::draw
