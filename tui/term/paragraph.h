// A paragraph: lines drawn into a rectangle, optionally inside a block, each
// line cut at the right edge or, with wrapping, broken at blanks into rows of
// the rectangle's width (a word longer than a row is broken where the row
// ends). With `trim` the blanks at a break and at the start of a line are
// dropped; without it they begin the next row. Rows are aligned by their
// line's alignment, else the paragraph's; `scroll` skips rows at the top.
#pragma once

#include <optional>
#include <vector>

#include "tui/term/block.h"
#include "tui/term/buffer.h"
#include "tui/term/text.h"

namespace tui::term {

struct Wrap {
  bool trim = true;
};

class Paragraph {
 public:
  explicit Paragraph(std::vector<Line> lines) : lines_(std::move(lines)) {}
  explicit Paragraph(Line line) { lines_.push_back(std::move(line)); }

  Paragraph& style(const Style& s) {
    style_ = s;
    return *this;
  }
  Paragraph& block(Block b) {
    block_ = std::move(b);
    return *this;
  }
  Paragraph& wrap(Wrap w) {
    wrap_ = w;
    return *this;
  }
  Paragraph& alignment(Alignment a) {
    alignment_ = a;
    return *this;
  }
  Paragraph& scroll(uint16_t rows) {
    scroll_ = rows;
    return *this;
  }

  // Rows the lines take at this width (the block left out).
  size_t row_count(uint16_t width) const;
  void render(const Rect& area, Buffer& buf) const;

 private:
  std::vector<Line> lines_;
  Style style_;
  std::optional<Block> block_;
  std::optional<Wrap> wrap_;
  Alignment alignment_ = Alignment::Left;
  uint16_t scroll_ = 0;
};

}  // namespace tui::term
