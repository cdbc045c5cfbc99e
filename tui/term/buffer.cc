/*
 * Keeps a grid of cells, row by row, that text is written into and that diff() compares with the
 * next frame. A character two columns wide fills two cells, the second with an empty symbol, and
 * overwriting or clearing one half must not leave the other: place() and mend_edges() put a space
 * there. Lines and spans go through set_string(), which hands each character that has a width to
 * place().
 */
#include "tui/term/buffer.h"

#include "base/utf8.h"
#include "tui/term/width.h"

namespace tui::term {
namespace {

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool is_wide_symbol(std::string_view symbol) {
  return !symbol.empty() && static_cast<unsigned char>(symbol[0]) >= 0x80 &&
         text_width(symbol) >= 2;
}

}  // namespace

void Cell::set_style(const Style& s) {
  if (s.fg) fg = *s.fg;
  if (s.bg) bg = *s.bg;
  if (s.underline) underline = *s.underline;
  // Removal comes last, so a modifier in both add and sub ends up off.
  modifiers = static_cast<Modifiers>((modifiers | s.add) & ~s.sub);
}

Style Cell::style() const {
  Style s;
  s.fg = fg;
  s.bg = bg;
  s.underline = underline;
  s.add = modifiers;
  // The modifiers that are not set go into sub, so putting this style on another cell gives
  // exactly this look, not a mix.
  s.sub = static_cast<Modifiers>(~modifiers);
  return s;
}

Buffer::Buffer(Rect area) : area_(area), cells_(area.area()) {}

void Buffer::place(uint16_t x, uint16_t y, std::string_view symbol, unsigned width,
                   const Style& style) {
  // The caller must have checked that x, and x + 1 for width 2, lie inside the area. The old
  // symbol is tested before it is overwritten, since an empty one is the sign of a second half.
  Cell& cell = at(x, y);
  // Over the second half of a wide character: its first half goes too.
  if (cell.symbol.empty() && x > area_.x) {
    Cell& left = at(x - 1, y);
    if (is_wide_symbol(left.symbol)) left.symbol.assign(1, ' ');
  }
  cell.symbol.assign(symbol);
  cell.set_style(style);
  const uint16_t next = x + 1;  // inside the area: a character never ends past it
  if (width == 2) {
    Cell& second = at(next, y);
    // The second cell may have held the first half of another wide character, whose empty half
    // then stands at next + 1.
    if (next + 1 < area_.right() && at(next + 1, y).symbol.empty())
      at(next + 1, y).symbol.assign(1, ' ');
    second.symbol.clear();
    second.set_style(style);
  } else if (next < area_.right() && at(next, y).symbol.empty()) {
    at(next, y).symbol.assign(1, ' ');
  }
}

uint16_t Buffer::set_string(uint16_t x, uint16_t y, std::string_view text, const Style& style,
                            uint16_t max_width) {
  if (!area_.contains({x, y})) return x;
  const uint16_t limit = std::min(area_.right(), sat_add(x, max_width));
  uint16_t col = x;
  Cell* last = nullptr;
  for (size_t i = 0; i < text.size();) {
    const size_t at_byte = i;
    const auto b = static_cast<unsigned char>(text[i]);
    char32_t c;
    unsigned w;
    if (b < 0x80) {
      c = b;
      ++i;
      w = (b >= 0x20 && b < 0x7F) ? 1 : 0;
    } else {
      c = utf8::next(text, i);
      w = char_width(c);
    }
    if (w == 0) {
      // Zero-width characters such as combining marks join the cell written last; with none before
      // them in this call they are dropped, as control characters are.
      if (!is_control(c) && last != nullptr) last->symbol.append(text.substr(at_byte, i - at_byte));
      continue;
    }
    // A wide character that would cross the limit ends the text: at column 9 with limit 10, 9 + 2
    // is past it, and 9 is returned.
    if (col + w > limit) break;
    place(col, y, text.substr(at_byte, i - at_byte), w, style);
    last = &at(col, y);
    col = static_cast<uint16_t>(col + w);
  }
  return col;
}

uint16_t Buffer::set_span(uint16_t x, uint16_t y, const Span& span, uint16_t max_width) {
  return set_string(x, y, span.content, span.style, max_width);
}

uint16_t Buffer::set_line(uint16_t x, uint16_t y, const Line& line, uint16_t max_width) {
  uint16_t col = x;
  const uint16_t end = sat_add(x, max_width);
  for (const Span& span : line.spans) {
    if (col >= end) break;
    col = set_string(col, y, span.content, line.style.patch(span.style), end - col);
  }
  return col;
}

void Buffer::set_style(const Rect& r, const Style& style) {
  if (style == Style()) return;
  const Rect in = area_.intersection(r);
  for (uint16_t y = in.top(); y < in.bottom(); ++y)
    for (uint16_t x = in.left(); x < in.right(); ++x) at(x, y).set_style(style);
}

void Buffer::mend_edges(uint16_t y, uint16_t x0, uint16_t x1) {
  if (x0 > area_.x && is_wide_symbol(at(x0 - 1, y).symbol)) at(x0 - 1, y).symbol.assign(1, ' ');
  if (x1 < area_.right() && at(x1, y).symbol.empty()) at(x1, y).symbol.assign(1, ' ');
}

void Buffer::reset() {
  for (Cell& c : cells_) c.reset();
}

void Buffer::reset(const Rect& r) {
  const Rect in = area_.intersection(r);
  if (in.empty()) return;
  for (uint16_t y = in.top(); y < in.bottom(); ++y) {
    for (uint16_t x = in.left(); x < in.right(); ++x) at(x, y).reset();
    // Only the cells just outside the cleared range can have lost their other half.
    mend_edges(y, in.left(), in.right());
  }
}

void Buffer::resize(const Rect& area) {
  area_ = area;
  cells_.assign(area.area(), Cell());
}

std::vector<std::string> Buffer::rows() const {
  std::vector<std::string> out;
  for (uint16_t y = area_.top(); y < area_.bottom(); ++y) {
    std::string row;
    // Second halves add nothing, so a row's text can have fewer characters than the row has
    // columns.
    for (uint16_t x = area_.left(); x < area_.right(); ++x) row += at(x, y).symbol;
    out.push_back(std::move(row));
  }
  return out;
}

void Buffer::diff(const Buffer& next, std::vector<Update>& out) const {
  out.clear();
  const bool same_area = area_ == next.area_;
  const Rect& a = next.area_;
  size_t i = 0;
  for (uint16_t y = a.top(); y < a.bottom(); ++y) {
    for (uint16_t x = a.left(); x < a.right(); ++x, ++i) {
      const Cell& cell = next.cells_[i];
      // A wide character's second cell is drawn with its first.
      if (cell.symbol.empty()) continue;
      // With different areas the same index would not mean the same place, so old cells are not
      // read and the whole frame is listed. The update points into `next`, whose cells must stay
      // in place until it is used.
      if (!same_area || !(cell == cells_[i])) out.push_back({x, y, &cell});
    }
  }
}

}  // namespace tui::term
