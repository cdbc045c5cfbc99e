// The picker overlay's box in the bottom area: the title with "{rows}개 중
// {matching rows}개" (left out while the rows load), the search line with
// what was typed, the matching rows under a "─ {group}" line wherever the
// group changes (a row without group adds none), the selected row marked
// "› " and scrolled into view, each row's detail and "✓ 지금" on the
// current one at the right when they fit, and a footer of keys. While the
// rows load, or when nothing matches, one line says so instead of the list.
// Gives where the cursor goes: after the typed text on the search line.
#pragma once

#include <optional>

#include "tui/state/picker.h"
#include "tui/term/buffer.h"
#include "tui/theme.h"

namespace tui::draw {

std::optional<term::Position> picker_box(term::Buffer& buf, const Picker& picker,
                                         const Theme& theme, const term::Rect& area);

}  // namespace tui::draw
