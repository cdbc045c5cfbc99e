// What the terminal drawing needs of a terminal: write changed cells, move,
// show and hide the cursor, clear, tell its size and flush. The real one
// writes ANSI sequences (tui/term/ansi_backend.h); tests draw into a buffer
// (tui/term/test_backend.h) and compare the text.
#pragma once

#include <span>

#include "base/error.h"
#include "tui/term/buffer.h"
#include "tui/term/geometry.h"

namespace tui::term {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Result<> draw(std::span<const Update> updates) = 0;
  virtual Result<> hide_cursor() = 0;
  virtual Result<> show_cursor() = 0;
  virtual Result<Position> get_cursor() = 0;
  virtual Result<> set_cursor(Position p) = 0;
  virtual Result<> clear() = 0;
  virtual Result<Size> size() = 0;
  virtual Result<> flush() = 0;
};

}  // namespace tui::term
