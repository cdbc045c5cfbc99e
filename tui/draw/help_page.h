// The help overlay: the slash commands, the work folder's own commands and
// skills (when it has any), and the keys, under a title line and a rule. It
// covers everything above the status row; rows that do not fit are not
// shown (the page does not scroll).
//   help_rows: the rows in order; a row without description is a heading,
//     and a heading without text a blank separator.
//   help_page_lines: the title, the rule and one line per row, `width`
//     columns at most: a command or key in 20 columns after three blanks,
//     then its description; a heading after one blank.
#pragma once

#include <string>
#include <vector>

#include "tui/state/tui_state.h"
#include "tui/term/buffer.h"
#include "tui/term/text.h"

namespace tui::draw {

struct HelpRow {
  std::string key;
  std::string description;  // empty: a heading
  bool operator==(const HelpRow&) const = default;
};

std::vector<HelpRow> help_rows(const TuiState& state);
std::vector<term::Line> help_page_lines(const TuiState& state, size_t width);
void help_page(term::Buffer& buf, const TuiState& state, const term::Rect& area);

}  // namespace tui::draw
