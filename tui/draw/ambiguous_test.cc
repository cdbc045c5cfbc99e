/*
 * Draws short strings into small buffers, runs the replacement and compares the cells.
 */
#include "tui/draw/ambiguous.h"

#include <gtest/gtest.h>

namespace tui::draw {
namespace {

using Rows = std::vector<std::string>;

TEST(FixAmbiguousCells, AmbiguousCharactersGetOneColumnStandIns) {
  term::Buffer buf(term::Rect{0, 0, 12, 2});
  const term::Style red = term::Style().set_fg(term::colors::kRed);
  // "한" takes two columns, so these ten characters fill 11 of the 12 and one blank ends the row.
  buf.set_string(0, 0, "│─·…↓⠋한a═┼", red);
  buf.set_string(0, 1, "←↑→¡e\u0301", {});
  fix_ambiguous_cells(buf);
  EXPECT_EQ(buf.rows(), (Rows{"|--~v⠋한a-+ ", "<^>*e\u0301       "}));
  EXPECT_EQ(buf.at(0, 0).fg, term::colors::kRed);  // styles stay
}

TEST(FixAmbiguousCells, PlainTextIsLeftAlone) {
  term::Buffer buf(term::Rect{0, 0, 10, 1});
  buf.set_string(0, 0, "abc 한글 ⠋", {});
  // The call changes buf itself, so the copy must be taken first.
  const term::Buffer before = buf;
  fix_ambiguous_cells(buf);
  EXPECT_EQ(buf.cells(), before.cells());
}

}  // namespace
}  // namespace tui::draw
