// The prompt laid out for the input box: rows of at most `width` display
// columns (a width below 2 counts as 2), a line feed starting a new row and
// a character that would overrun a row moving whole to the next one; and
// where the cursor stands, as a row and a display column. A cursor at the
// end of a full row stands at the start of a new, empty row. Characters the
// terminal cannot print are laid out as blanks.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tui/state/input.h"

namespace tui::input {

struct InputLayout {
  std::vector<std::string> rows;
  size_t cursor_row = 0;
  size_t cursor_col = 0;
  bool operator==(const InputLayout&) const = default;
};

InputLayout layout_input_lines(const PromptInput& in, size_t width);

}  // namespace tui::input
