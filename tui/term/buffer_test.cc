#include "tui/term/buffer.h"

#include <gtest/gtest.h>

namespace tui::term {
namespace {

using Rows = std::vector<std::string>;

Buffer blank(uint16_t w, uint16_t h) {
  return Buffer(Rect{0, 0, w, h});
}

TEST(Buffer, WritesTextByColumns) {
  struct Case {
    std::string text;
    uint16_t x, max;
    std::string row;
    uint16_t end;
  };
  const Case cases[] = {
      {"abc", 0, 0xFFFF, "abc   ", 3},
      {"abcdefgh", 2, 0xFFFF, "  abcd", 6},  // cut at the right edge
      {"한글", 0, 0xFFFF, "한글  ", 4},
      {"한글", 1, 0xFFFF, " 한글 ", 5},
      {"a한", 4, 0xFFFF, "    a ", 5},  // a wide character that does not fit whole is left out
      {"한글", 0, 3, "한    ", 2},
      {"e\u0301x", 0, 0xFFFF, "e\u0301x    ", 2},  // the accent joins its letter
      {"a\x1b[1mb\tc\n", 0, 0xFFFF, "a[1mbc", 6},  // control characters never reach a cell
  };
  for (const auto& c : cases) {
    Buffer b = blank(6, 1);
    EXPECT_EQ(b.set_string(c.x, 0, c.text, {}, c.max), c.end) << c.text;
    EXPECT_EQ(b.rows(), Rows{c.row}) << c.text;
  }
}

TEST(Buffer, OverwritingHalfOfAWideCharacterBlanksTheOtherHalf) {
  Buffer b = blank(6, 1);
  b.set_string(0, 0, "가나다", {});
  b.set_string(1, 0, "x", {});  // over the second half of 가
  EXPECT_EQ(b.rows(), Rows{" x나다"});
  b.set_string(2, 0, "y", {});  // over the first half of 나
  EXPECT_EQ(b.rows(), Rows{" xy 다"});
  b.set_string(3, 0, "라", {});  // a wide character over the blank and the first half of 다
  EXPECT_EQ(b.rows(), Rows{" xy라 "});
  // The invariant the diff relies on: an empty cell only after a wide one.
  for (uint16_t x = 1; x < 6; ++x)
    if (b.at(x, 0).symbol.empty()) {
      EXPECT_EQ(b.at(x - 1, 0).symbol, "라");
    }
}

TEST(Buffer, ResetOfARectangleKeepsWideCharactersWhole) {
  Buffer b = blank(6, 2);
  b.set_string(0, 0, "가나다", {});
  b.set_string(0, 1, "가나다", {});
  b.reset(Rect{1, 0, 2, 1});  // cuts 가 and 나 in half
  EXPECT_EQ(b.rows(), (Rows{"    다", "가나다"}));
}

TEST(Buffer, StylesApplyOnlyWhatTheySet) {
  Buffer b = blank(3, 1);
  b.set_string(0, 0, "abc", Style().set_fg(colors::kRed).add_modifier(mod::kBold));
  b.set_style(Rect{1, 0, 5, 1}, Style().set_bg(colors::kBlue).remove_modifier(mod::kBold));
  EXPECT_EQ(b.at(0, 0).fg, colors::kRed);
  EXPECT_EQ(b.at(0, 0).modifiers, mod::kBold);
  EXPECT_EQ(b.at(2, 0).fg, colors::kRed);
  EXPECT_EQ(b.at(2, 0).bg, colors::kBlue);
  EXPECT_EQ(b.at(2, 0).modifiers, 0);
}

TEST(Buffer, LineStyleLiesUnderItsSpans) {
  Buffer b = blank(6, 1);
  Line line{Span("ab", Style().set_fg(colors::kGreen)), Span("cd")};
  line.styled(Style().set_fg(colors::kRed).add_modifier(mod::kDim));
  EXPECT_EQ(b.set_line(0, 0, line, 3), 3);
  EXPECT_EQ(b.rows(), Rows{"abc   "});
  EXPECT_EQ(b.at(0, 0).fg, colors::kGreen);
  EXPECT_EQ(b.at(2, 0).fg, colors::kRed);
  EXPECT_EQ(b.at(2, 0).modifiers, mod::kDim);
  EXPECT_EQ(b.at(3, 0), Cell());
}

std::vector<std::string> changed(const Buffer& prev, const Buffer& next) {
  std::vector<Update> updates;
  prev.diff(next, updates);
  std::vector<std::string> out;
  for (const Update& u : updates)
    out.push_back(std::to_string(u.x) + "," + std::to_string(u.y) + ":" + u.cell->symbol);
  return out;
}

TEST(BufferDiff, OnlyChangedCells) {
  Buffer prev = blank(5, 2), next = blank(5, 2);
  prev.set_string(0, 0, "hello", {});
  next.set_string(0, 0, "hallo", {});
  next.set_string(4, 1, "!", Style().set_fg(colors::kRed));
  EXPECT_EQ(changed(prev, next), (Rows{"1,0:a", "4,1:!"}));
  EXPECT_TRUE(changed(next, next).empty());
  // A change of style alone is a change.
  Buffer restyled = next;
  restyled.set_style(Rect{0, 0, 1, 1}, Style().add_modifier(mod::kBold));
  EXPECT_EQ(changed(next, restyled), Rows{"0,0:h"});
}

TEST(BufferDiff, WideCharactersAreWrittenByTheirFirstCell) {
  struct Case {
    std::string before, after;
    Rows updates;
  };
  const Case cases[] = {
      {"abcd", "가cd", {"0,0:가"}},           // the second cell is covered by the first
      {"가cd", "abcd", {"0,0:a", "1,0:b"}},   // both halves of the old character are written
      {"x가d", "xa가", {"1,0:a", "2,0:가"}},  // shifted by one
      {"가나", "가나", {}},
  };
  for (const auto& c : cases) {
    Buffer prev = blank(4, 1), next = blank(4, 1);
    prev.set_string(0, 0, c.before, {});
    next.set_string(0, 0, c.after, {});
    EXPECT_EQ(changed(prev, next), c.updates) << c.before << " -> " << c.after;
  }
}

TEST(BufferDiff, AnotherAreaWritesEveryCell) {
  Buffer prev = blank(2, 1), next = blank(3, 1);
  EXPECT_EQ(changed(prev, next).size(), 3u);
}

}  // namespace
}  // namespace tui::term
