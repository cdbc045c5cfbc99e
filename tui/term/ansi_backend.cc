/*
 * Turns updates into bytes in out_, while at_ and look_ follow what the terminal will have once
 * those bytes are written. A draw leaves the look plain at its end, and the bytes wait for flush,
 * which get_cursor calls itself.
 */
#include "tui/term/ansi_backend.h"

#include "tui/term/width.h"

namespace tui::term {

Result<> AnsiBackend::draw(std::span<const Update> updates) {
  for (const Update& u : updates) {
    const Cell& c = *u.cell;
    if (at_ != Position{u.x, u.y}) ansi::move_to(out_, u.x, u.y);
    const ansi::Look look{c.fg, c.bg, c.underline, c.modifiers};
    ansi::change_look(out_, look_, look);
    look_ = look;
    out_ += c.symbol;
    // A symbol counts for at least one column. After "가" at x 4 the cursor is at 6, so an update
    // there needs no move.
    const size_t w = c.symbol.size() == 1 ? 1 : std::max<size_t>(text_width(c.symbol), 1);
    at_ = Position{static_cast<uint16_t>(u.x + w), u.y};
  }
  if (!updates.empty()) {
    ansi::change_look(out_, look_, ansi::Look{});
    look_ = {};
  }
  return {};
}

Result<> AnsiBackend::hide_cursor() {
  out_ += ansi::kHideCursor;
  return {};
}

Result<> AnsiBackend::show_cursor() {
  out_ += ansi::kShowCursor;
  return {};
}

Result<Position> AnsiBackend::get_cursor() {
  ORVO_TRY(flush());
  if (!io_.cursor) return fail("터미널의 커서 위치를 물을 수 없습니다");
  const Position p = ORVO_TRY(io_.cursor());
  at_ = p;
  return p;
}

Result<> AnsiBackend::set_cursor(Position p) {
  ansi::move_to(out_, p.x, p.y);
  at_ = p;
  return {};
}

Result<> AnsiBackend::clear() {
  // Many terminals erase with the current background, so the look is made plain first.
  ansi::change_look(out_, look_, ansi::Look{});
  look_ = {};
  out_ += ansi::kClearScreen;
  return {};
}

Result<Size> AnsiBackend::size() {
  if (!io_.size) return fail("터미널 크기를 알 수 없습니다");
  return io_.size();
}

Result<> AnsiBackend::flush() {
  if (out_.empty()) return {};
  // out_ is emptied before the write, so a failed write does not leave its bytes to be sent again.
  std::string bytes;
  bytes.swap(out_);
  return io_.write(bytes);
}

}  // namespace tui::term
