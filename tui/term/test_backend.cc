/*
 * Applies updates to a buffer that stands in for the screen, and records cursor state, clears and
 * written cells for tests to read.
 */
#include "tui/term/test_backend.h"

namespace tui::term {

TestBackend::TestBackend(uint16_t width, uint16_t height)
    : screen_(Rect{0, 0, width, height}), size_{width, height} {}

Result<> TestBackend::draw(std::span<const Update> updates) {
  for (const Update& u : updates) {
    // A position outside the screen fails the draw; updates before it stay applied and counted.
    if (!screen_.area().contains({u.x, u.y})) return fail("화면 밖에 그렸습니다");
    screen_.set_string(u.x, u.y, u.cell->symbol, u.cell->style());
    // Counts updates, not columns, so a wide character adds one.
    ++cells_written_;
  }
  return {};
}

Result<> TestBackend::hide_cursor() {
  cursor_visible_ = false;
  return {};
}

Result<> TestBackend::show_cursor() {
  cursor_visible_ = true;
  return {};
}

Result<Position> TestBackend::get_cursor() {
  return cursor_;
}

Result<> TestBackend::set_cursor(Position p) {
  cursor_ = p;
  return {};
}

Result<> TestBackend::clear() {
  screen_.reset();
  ++clears_;
  return {};
}

Result<Size> TestBackend::size() {
  return size_;
}

Result<> TestBackend::flush() {
  return {};
}

void TestBackend::resize(uint16_t width, uint16_t height) {
  size_ = {width, height};
  // Changes the screen without touching clears_, which counts only calls to clear().
  screen_.resize(Rect{0, 0, width, height});
}

size_t TestBackend::take_cells_written() {
  // Returns the count and zeroes it in one step.
  return std::exchange(cells_written_, 0);
}

}  // namespace tui::term
