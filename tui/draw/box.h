// The bordered box of cards, pickers and the consent question, and the
// one-row rule above and below the input box.
//   draw_box: a block with all four borders in "┌┐└┘│─", the given border
//     style, the title line on the top border (aligned as the line says,
//     left otherwise) and, when a note is given, " note " at the right end
//     of the top border, in the note colour (dim without colour). The
//     caller clears the area, renders the block and fills its inner part.
//   draw_rule: "─" across `width` columns at (x, y) in the faint style; the
//     rectangle stops at the edge of the coordinate range.
#pragma once

#include <optional>
#include <string_view>

#include "tui/term/block.h"
#include "tui/term/buffer.h"
#include "tui/theme.h"

namespace tui::draw {

term::Block draw_box(term::Color note_colour, ColourDepth depth, term::Line title,
                     std::optional<std::string_view> note, const term::Style& border_style);

void draw_rule(term::Buffer& buf, const Theme& theme, uint16_t x, uint16_t y, uint16_t width);

}  // namespace tui::draw
