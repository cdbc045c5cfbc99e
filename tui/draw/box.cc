/*
 * Provides the frame and the horizontal rule; draw_box only returns a configured block for the
 * caller to render, while draw_rule paints into the buffer at once.
 */
#include "tui/draw/box.h"

#include "tui/term/paragraph.h"

namespace tui::draw {

term::Block draw_box(term::Color note_colour, ColourDepth depth, term::Line title,
                     std::optional<std::string_view> note, const term::Style& border_style) {
  term::Block box = term::Block()
                        .borders(term::borders::kAll)
                        .border_set(term::kPlainBorders)
                        .border_style(border_style)
                        .title(std::move(title));
  if (note) {
    // Without colours the note is dimmed instead, so it still differs from the title.
    term::Style style;
    if (depth != ColourDepth::none)
      style.set_fg(note_colour);
    else
      style.add_modifier(term::mod::kDim);
    box.title(term::Line(term::Span(" " + std::string(*note) + " ", style))
                  .aligned(term::Alignment::Right));
  }
  return box;
}

void draw_rule(term::Buffer& buf, const Theme& theme, uint16_t x, uint16_t y, uint16_t width) {
  // From here on the clamped width counts, not the requested one.
  const term::Rect area = term::Rect::clamped(x, y, width, 1);
  if (area.empty()) return;
  std::string text;
  // "─" is three bytes in UTF-8, so 80 columns need 240 bytes.
  text.reserve(size_t{area.width} * 3);
  for (uint16_t i = 0; i < area.width; ++i) text += "─";
  term::Paragraph(term::Line(term::Span(std::move(text), theme.faint_style()))).render(area, buf);
}

}  // namespace tui::draw
