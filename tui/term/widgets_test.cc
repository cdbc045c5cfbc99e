/*
 * Renders blocks, paragraphs and the clearing widget into small buffers and compares the rows as
 * text. Expected rows are padded with blanks to the full buffer width, and a wide character fills
 * two columns but appears once in the text. Styles do not show in rows, so tests that care about
 * them look at single cells.
 */
#include <gtest/gtest.h>

#include "tui/term/block.h"
#include "tui/term/clear.h"
#include "tui/term/paragraph.h"

namespace tui::term {
namespace {

using Rows = std::vector<std::string>;

// The widget gets the whole buffer as its area, so w and h are also the size it has to fit into.
Rows render(uint16_t w, uint16_t h, const auto& widget) {
  Buffer b(Rect{0, 0, w, h});
  widget.render(b.area(), b);
  return b.rows();
}

TEST(Block, BordersTitlesAndInnerArea) {
  Block box = Block()
                  .borders(borders::kAll)
                  .title(Line(" 질문 "))
                  .title(Line(" 1/2 ").aligned(Alignment::Right))
                  .title(Line(" ↓ 3 ").aligned(Alignment::Right), TitlePosition::Bottom);
  EXPECT_EQ(render(14, 4, box), (Rows{
                                    "┌ 질문 ─ 1/2 ┐",
                                    "│            │",
                                    "│            │",
                                    "└─────── ↓ 3 ┘",
                                }));
  // The border takes one column or row from each side: 14 x 4 becomes 12 x 2, starting at (1, 1).
  EXPECT_EQ(box.inner(Rect{0, 0, 14, 4}), (Rect{1, 1, 12, 2}));
  box.padding(Padding{1, 1, 0, 0});
  // One more column of padding on the left and right leaves 12 - 2 = 10 columns, starting at 2.
  EXPECT_EQ(box.inner(Rect{0, 0, 14, 4}), (Rect{2, 1, 10, 2}));
  // Too small for anything inside.
  EXPECT_EQ(box.inner(Rect{5, 5, 1, 1}).area(), 0u);
}

TEST(Block, TitleIsCutBetweenTheCorners) {
  const Block box = Block().borders(borders::kAll).title(Line("abcdefgh"));
  // Six columns less two corners leave four for the title, so "efgh" is cut.
  EXPECT_EQ(render(6, 2, box), (Rows{"┌abcd┐", "└────┘"}));
}

TEST(Paragraph, WrapsAtBlanksAndTrims) {
  struct Case {
    std::string text;
    uint16_t width;
    bool trim;
    Rows rows;
  };
  // In the first case "창이 너무" takes 9 of 10 columns, so the next word starts a new row. Without
  // trimming, the blanks in "  ab  cd" stay at the start of both rows.
  const Case cases[] = {
      {"창이 너무 작습니다. 창 크기를", 10, true, {"창이 너무 ", "작습니다. ", "창 크기를 "}},
      {"aaa bbb", 4, true, {"aaa ", "bbb "}},
      {"abcdefghij", 4, true, {"abcd", "efgh", "ij  "}},  // a word longer than a row
      {"  ab  cd", 4, true, {"ab  ", "cd  "}},
      {"  ab  cd", 4, false, {"  ab", "  cd"}},
      {"ab", 0, true, {}},
  };
  for (const auto& c : cases) {
    const Paragraph p = Paragraph(Line(c.text)).wrap(Wrap{c.trim});
    // Renders four rows high; the blank rows left at the end are dropped below, so a case lists
    // only rows with text. Width 0 is not rendered at all.
    Rows got = c.width ? render(c.width, 4, p) : Rows{};
    while (!got.empty() && got.back() == std::string(c.width, ' ')) got.pop_back();
    EXPECT_EQ(got, c.rows) << c.text << " @" << c.width;
  }
}

TEST(Paragraph, CutsAlignsAndScrolls) {
  Paragraph p({Line("first line is long"), Line("mid").aligned(Alignment::Right),
               Line("ctr").aligned(Alignment::Center), Line("last")});
  // Without wrapping, long text is cut at column 7. "mid" gets 7 - 3 = 4 blanks before it, and
  // "ctr" gets two on each side.
  EXPECT_EQ(render(7, 4, p), (Rows{"first l", "    mid", "  ctr  ", "last   "}));
  p.scroll(2);
  // Scrolling by 2 skips the first two lines.
  EXPECT_EQ(render(7, 2, p), (Rows{"  ctr  ", "last   "}));
}

TEST(Paragraph, LineStyleFillsTheRow) {
  Buffer b(Rect{0, 0, 5, 1});
  Paragraph(Line("ab").styled(Style().set_bg(colors::kBlue))).render(b.area(), b);
  // Column 4 lies beyond the two characters of text, so only the line style can have coloured it.
  EXPECT_EQ(b.at(4, 0).bg, colors::kBlue);
}

TEST(Clear, BlanksWhatWasDrawnBelow) {
  Buffer b(Rect{0, 0, 4, 2});
  b.set_string(0, 0, "abcd", Style().set_fg(colors::kRed));
  b.set_string(0, 1, "efgh", {});
  // Covers columns 1 and 2 of both rows; the outer columns must survive.
  Clear().render(Rect{1, 0, 2, 2}, b);
  EXPECT_EQ(b.rows(), (Rows{"a  d", "e  h"}));
  // Equal to a default cell, so the red foreground is gone along with the letter.
  EXPECT_EQ(b.at(1, 0), Cell());
}

}  // namespace
}  // namespace tui::term
