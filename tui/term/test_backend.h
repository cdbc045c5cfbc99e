// A backend that draws into a buffer instead of a terminal, for tests: what
// the screen shows is compared as text, and the updates it received tell
// which cells a frame wrote.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tui/term/backend.h"

namespace tui::term {

class TestBackend : public Backend {
 public:
  TestBackend(uint16_t width, uint16_t height);

  Result<> draw(std::span<const Update> updates) override;
  Result<> hide_cursor() override;
  Result<> show_cursor() override;
  Result<Position> get_cursor() override;
  Result<> set_cursor(Position p) override;
  Result<> clear() override;
  Result<Size> size() override;
  Result<> flush() override;

  // The size the next size() answers (the window was resized).
  void resize(uint16_t width, uint16_t height);
  const Buffer& screen() const { return screen_; }
  std::vector<std::string> rows() const { return screen_.rows(); }
  bool cursor_visible() const { return cursor_visible_; }
  Position cursor() const { return cursor_; }
  // Cells written by the draws since the last call.
  size_t take_cells_written();
  size_t clears() const { return clears_; }

 private:
  Buffer screen_;
  Size size_;
  Position cursor_;
  bool cursor_visible_ = true;
  size_t cells_written_ = 0;
  size_t clears_ = 0;
};

}  // namespace tui::term
