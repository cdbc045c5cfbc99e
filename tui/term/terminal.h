// The drawing surface over a backend, with a full-screen viewport. Each draw
// renders a whole frame into a fresh buffer, compares it with the frame
// before and writes only the cells that changed, then places or hides the
// cursor and flushes: an unchanged frame writes nothing at all. A changed
// terminal size is noticed at the start of a draw; the screen is then
// cleared and the next frame written whole.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "tui/term/backend.h"

namespace tui::term {

// One frame being drawn: its area, its buffer and where the cursor goes
// (hidden unless set).
class Frame {
 public:
  Frame(Buffer& buffer, Rect area) : buffer_(buffer), area_(area) {}
  Rect area() const { return area_; }
  Buffer& buffer() { return buffer_; }
  void set_cursor(Position p) { cursor_ = p; }
  std::optional<Position> cursor() const { return cursor_; }

 private:
  Buffer& buffer_;
  Rect area_;
  std::optional<Position> cursor_;
};

class Terminal {
 public:
  // The viewport is as large as the backend says the terminal is.
  static Result<Terminal> create(Backend& backend);

  Result<> draw(const std::function<void(Frame&)>& render);
  // Compares the terminal's size with the viewport and resizes on a change.
  Result<> autoresize();
  // New buffers of that size; the screen is cleared.
  Result<> resize(Size size);
  // Clears the screen; the next frame is written whole.
  Result<> clear();
  Result<Position> get_cursor() { return backend_->get_cursor(); }
  Result<> set_cursor(Position p);
  Result<> show_cursor();
  Result<> hide_cursor();
  Result<> flush() { return backend_->flush(); }

  Rect area() const { return area_; }
  // The frame as last written.
  const Buffer& last_frame() const { return buffers_[1 - current_]; }
  Backend& backend() { return *backend_; }

 private:
  explicit Terminal(Backend& backend) : backend_(&backend) {}

  Backend* backend_;
  Buffer buffers_[2];
  int current_ = 0;
  Rect area_;
  std::vector<Update> updates_;
  std::optional<bool> cursor_visible_;  // unknown until first set
  std::optional<Position> cursor_at_;   // where the cursor was left, when known
};

}  // namespace tui::term
