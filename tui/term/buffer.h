// The cell buffer a frame is drawn into, and the diff between two frames.
//   Cell: a symbol (one character with the zero-width characters that join
//     it; empty for the second column of a wide character) and its colours
//     and modifiers.
//   Buffer: the cells of a rectangle. Writing keeps wide characters whole:
//     a wide character always has its empty second cell after it, and
//     overwriting either half blanks the other.
//   diff: the cells of the next frame that differ from this one, in row
//     order, second cells of wide characters left out; only these are
//     written to the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tui/term/geometry.h"
#include "tui/term/style.h"
#include "tui/term/text.h"

namespace tui::term {

struct Cell {
  std::string symbol = " ";
  Color fg, bg, underline;
  Modifiers modifiers = 0;

  // Applies what the style sets; unset parts keep the cell's own.
  void set_style(const Style& s);
  // The cell's look as a style that sets everything.
  Style style() const;
  void reset() {
    symbol.assign(1, ' ');
    fg = bg = underline = Color();
    modifiers = 0;
  }
  bool operator==(const Cell& o) const {
    if (modifiers != o.modifiers || !(fg == o.fg) || !(bg == o.bg) || !(underline == o.underline))
      return false;
    // Most symbols are one byte; skip the library call for them.
    const size_t n = symbol.size();
    return n == o.symbol.size() && (n == 1 ? symbol[0] == o.symbol[0] : symbol == o.symbol);
  }
};

struct Update {
  uint16_t x = 0, y = 0;
  const Cell* cell = nullptr;
};

class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(Rect area);

  const Rect& area() const { return area_; }
  // Cells by absolute position; the position must be inside the area.
  Cell& at(uint16_t x, uint16_t y) { return cells_[index(x, y)]; }
  const Cell& at(uint16_t x, uint16_t y) const { return cells_[index(x, y)]; }
  std::vector<Cell>& cells() { return cells_; }
  const std::vector<Cell>& cells() const { return cells_; }

  // Writes a text from (x, y), at most `max_width` columns and never past
  // the right edge. Control characters are left out, a zero-width character
  // joins the cell before it, and a wide character that does not fit whole
  // ends the text. Returns the column after the text.
  uint16_t set_string(uint16_t x, uint16_t y, std::string_view text, const Style& style,
                      uint16_t max_width = 0xFFFF);
  uint16_t set_span(uint16_t x, uint16_t y, const Span& span, uint16_t max_width = 0xFFFF);
  // The line's spans, each in the line style patched with its own.
  uint16_t set_line(uint16_t x, uint16_t y, const Line& line, uint16_t max_width = 0xFFFF);
  void set_style(const Rect& r, const Style& style);

  // Blanks every cell, or those of a rectangle.
  void reset();
  void reset(const Rect& r);
  // A new area, all blank.
  void resize(const Rect& area);

  // The text of each row as the terminal shows it (tests and debugging).
  std::vector<std::string> rows() const;

  // The cells of `next` to write over this frame to show `next`. With
  // another area every cell of `next` is written.
  void diff(const Buffer& next, std::vector<Update>& out) const;

 private:
  size_t index(uint16_t x, uint16_t y) const {
    return size_t{static_cast<uint16_t>(y - area_.y)} * area_.width + (x - area_.x);
  }
  void place(uint16_t x, uint16_t y, std::string_view symbol, unsigned width, const Style& style);
  // After cells of row y from x0 to x1 (exclusive) were blanked: no wide
  // character is left cut in half at either end.
  void mend_edges(uint16_t y, uint16_t x0, uint16_t x1);

  Rect area_;
  std::vector<Cell> cells_;
};

}  // namespace tui::term
