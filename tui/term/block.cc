/*
 * Draws a frame into a buffer in layers: the area's style, the sides, the corners, then the
 * titles, each over the one before. inner() has to leave out the same rows and columns that
 * render() draws on, so a change to one needs the other.
 */
#include "tui/term/block.h"

namespace tui::term {

Rect Block::inner(const Rect& area) const {
  const uint16_t left = (borders_ & borders::kLeft) ? 1 : 0;
  const uint16_t right = (borders_ & borders::kRight) ? 1 : 0;
  // A title needs a row even without a border on its side.
  bool top_title = false, bottom_title = false;
  for (const Title& t : titles_) (t.at == TitlePosition::Top ? top_title : bottom_title) = true;
  const uint16_t top = (borders_ & borders::kTop) || top_title ? 1 : 0;
  const uint16_t bottom = (borders_ & borders::kBottom) || bottom_title ? 1 : 0;
  // Border and padding add up: a left border with padding.left 2 moves the contents three columns
  // in.
  return area.inner(sat_add(left, padding_.left), sat_add(right, padding_.right),
                    sat_add(top, padding_.top), sat_add(bottom, padding_.bottom));
}

void Block::render(const Rect& area_in, Buffer& buf) const {
  const Rect area = buf.area().intersection(area_in);
  if (area.empty()) return;
  buf.set_style(area, style_);
  const uint16_t l = area.left(), t = area.top();
  // The area is not empty here, so the last column and row exist and the subtraction cannot wrap.
  const uint16_t r = area.right() - 1, b = area.bottom() - 1;
  if (borders_ & borders::kLeft)
    for (uint16_t y = t; y <= b; ++y) buf.set_string(l, y, set_.left, border_style_, 1);
  if (borders_ & borders::kRight)
    for (uint16_t y = t; y <= b; ++y) buf.set_string(r, y, set_.right, border_style_, 1);
  if (borders_ & borders::kTop)
    for (uint16_t x = l; x <= r; ++x) buf.set_string(x, t, set_.top, border_style_, 1);
  if (borders_ & borders::kBottom)
    for (uint16_t x = l; x <= r; ++x) buf.set_string(x, b, set_.bottom, border_style_, 1);
  // The sides ran through the corner cells. A corner glyph replaces them only where both of its
  // sides are drawn, so a lone top border stays a straight line to its ends.
  const auto corner = [&](uint8_t sides, uint16_t x, uint16_t y, std::string_view glyph) {
    if ((borders_ & sides) == sides) buf.set_string(x, y, glyph, border_style_, 1);
  };
  corner(borders::kTop | borders::kLeft, l, t, set_.top_left);
  corner(borders::kTop | borders::kRight, r, t, set_.top_right);
  corner(borders::kBottom | borders::kLeft, l, b, set_.bottom_left);
  corner(borders::kBottom | borders::kRight, r, b, set_.bottom_right);
  render_titles(area, buf, TitlePosition::Top);
  render_titles(area, buf, TitlePosition::Bottom);
}

// Titles sit between the corners: left ones one after another from the left,
// right ones from the right end leftwards, centred ones in the middle.
void Block::render_titles(const Rect& area, Buffer& buf, TitlePosition at) const {
  const uint16_t from = sat_add(area.left(), (borders_ & borders::kLeft) ? 1 : 0);
  const uint16_t to = sat_sub(area.right(), (borders_ & borders::kRight) ? 1 : 0);
  if (from >= to) return;
  const uint16_t y = at == TitlePosition::Top ? area.top() : area.bottom() - 1;
  uint16_t left_at = from;
  uint16_t right_at = to;
  for (const Title& t : titles_) {
    if (t.at != at) continue;
    // Cut to the room between the sides, which keeps the centring below from going negative: with
    // from 1, to 9 and width 3 the title starts at 1 + (8 - 3) / 2 = 3.
    const auto w = static_cast<uint16_t>(std::min<size_t>(t.line.width(), to - from));
    switch (t.line.alignment.value_or(Alignment::Left)) {
      case Alignment::Left:
        if (left_at < to) left_at = buf.set_line(left_at, y, t.line, to - left_at);
        break;
      case Alignment::Center:
        buf.set_line(from + (to - from - w) / 2, y, t.line, w);
        break;
      case Alignment::Right: {
        // The first right title is the outermost, and the next ends where it began: with right_at
        // 9 and width 3 it starts at 6, and right_at becomes 6. With no room left the width is 0
        // and nothing is drawn.
        const uint16_t room = sat_sub(right_at, from);
        const uint16_t x = sat_sub(right_at, std::min(w, room));
        buf.set_line(x, y, t.line, right_at - x);
        right_at = x;
        break;
      }
    }
  }
}

}  // namespace tui::term
