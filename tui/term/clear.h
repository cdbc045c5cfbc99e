// Clearing a rectangle: every cell in it becomes a blank in the default
// style, so what was drawn below (in this frame) does not show through a box
// drawn on top.
#pragma once

#include "tui/term/buffer.h"

namespace tui::term {

struct Clear {
  void render(const Rect& area, Buffer& buf) const { buf.reset(area); }
};

}  // namespace tui::term
