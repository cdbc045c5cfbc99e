/*
 * Draws with two buffers: each draw renders into one, sends the backend its differences from the
 * other, then swaps them. The remembered cursor position and visibility decide which cursor calls
 * can be skipped.
 */
#include "tui/term/terminal.h"

namespace tui::term {

Result<Terminal> Terminal::create(Backend& backend) {
  Terminal t(backend);
  const Size size = ORVO_TRY(backend.size());
  t.area_ = Rect{0, 0, size.width, size.height};
  t.buffers_[0].resize(t.area_);
  t.buffers_[1].resize(t.area_);
  return t;
}

Result<> Terminal::resize(Size size) {
  area_ = Rect{0, 0, size.width, size.height};
  buffers_[0].resize(area_);
  buffers_[1].resize(area_);
  return clear();
}

Result<> Terminal::autoresize() {
  const Size size = ORVO_TRY(backend_->size());
  if (size != Size{area_.width, area_.height}) ORVO_TRY(resize(size));
  return {};
}

Result<> Terminal::clear() {
  ORVO_TRY(backend_->clear());
  // The screen is blank now, and so is what the next frame is compared with.
  buffers_[1 - current_].reset();
  return {};
}

Result<> Terminal::set_cursor(Position p) {
  ORVO_TRY(backend_->set_cursor(p));
  cursor_at_ = p;
  return {};
}

Result<> Terminal::show_cursor() {
  ORVO_TRY(backend_->show_cursor());
  cursor_visible_ = true;
  return {};
}

Result<> Terminal::hide_cursor() {
  ORVO_TRY(backend_->hide_cursor());
  cursor_visible_ = false;
  return {};
}

Result<> Terminal::draw(const std::function<void(Frame&)>& render) {
  // Runs before the frame is built, because Frame copies area_ and would otherwise keep the old
  // size.
  ORVO_TRY(autoresize());
  Buffer& current = buffers_[current_];
  Frame frame(current, area_);
  render(frame);

  buffers_[1 - current_].diff(current, updates_);
  ORVO_TRY(backend_->draw(updates_));
  // Writing cells moves the cursor.
  if (!updates_.empty()) cursor_at_.reset();

  if (const auto at = frame.cursor()) {
    // Written cells have emptied cursor_at_, so the cursor is placed again even if the frame asks
    // for the same spot.
    if (cursor_at_ != *at) ORVO_TRY(set_cursor(*at));
    // An unset cursor_visible_ equals neither true nor false, so a show or hide is then sent.
    if (cursor_visible_ != true) ORVO_TRY(show_cursor());
  } else if (cursor_visible_ != false) {
    ORVO_TRY(hide_cursor());
  }

  // The frame just sent becomes the one to compare with, and the older buffer is blanked for the
  // next render.
  current_ = 1 - current_;
  buffers_[current_].reset();
  return backend_->flush();
}

}  // namespace tui::term
