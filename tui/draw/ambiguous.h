// For terminals that draw East Asian ambiguous characters two columns wide
// while the layout counted one: after a frame is drawn, every cell whose
// symbol is one such character (from U+00A0 on) gets a one-column ASCII
// stand-in: "-" for "·" and the horizontal lines, "~" for "…", "|" for the
// vertical lines, "+" for other box drawing, "<" "^" ">" "v" for the four
// arrows and "*" for the rest. Styles stay; wide and narrow characters are
// never touched.
#pragma once

#include "tui/term/buffer.h"

namespace tui::draw {

void fix_ambiguous_cells(term::Buffer& buf);

}  // namespace tui::draw
