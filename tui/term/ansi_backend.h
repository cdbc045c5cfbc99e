// The backend of a real terminal: cells, cursor moves and styles become ANSI
// sequences collected in memory and handed to the output as one write at
// each flush. Only the style changes between consecutive cells and only the
// cursor moves that writing itself does not make are written.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tui/term/ansi.h"
#include "tui/term/backend.h"

namespace tui::term {

// The effects the backend calls on: writing bytes, the terminal's size and
// the answer to a cursor-position question.
struct AnsiIo {
  std::function<Result<>(std::string_view)> write;
  std::function<Result<Size>()> size;
  std::function<Result<Position>()> cursor;
};

class AnsiBackend : public Backend {
 public:
  explicit AnsiBackend(AnsiIo io) : io_(std::move(io)) {}

  Result<> draw(std::span<const Update> updates) override;
  Result<> hide_cursor() override;
  Result<> show_cursor() override;
  // Flushes first, so the question follows everything written before it.
  Result<Position> get_cursor() override;
  Result<> set_cursor(Position p) override;
  Result<> clear() override;
  Result<Size> size() override;
  Result<> flush() override;

 private:
  AnsiIo io_;
  std::string out_;
  // Where the terminal's cursor is after what was written, when known.
  std::optional<Position> at_;
  ansi::Look look_;
};

}  // namespace tui::term
