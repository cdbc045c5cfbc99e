// The prompt at the bottom of the full screen: a rule, the rows of what the
// user types (at most 6, or 2 while a card waits, scrolled so the cursor's
// row shows; " › " before the first row), and a rule; or, instead of the
// rows, one line that says why typing goes nowhere yet (the focus is on a
// card, a card waits, no project, a turn still runs, a stopped run to
// continue). Under the box, while a slash command is typed, the matching
// commands with their description and, for some, the current value
// ("/mode" the execution mode, "/model" the model, "/files" the count of
// generated files, ...), and a footer of keys.
//
// input_box draws into the rectangle (the box's rows plus the rows left for
// the list) and gives where the terminal cursor goes: after the prompt
// mark on the cursor's row, or none while an overlay is open or the card
// holds the focus.
#pragma once

#include <optional>

#include "tui/state/tui_state.h"
#include "tui/term/buffer.h"
#include "tui/term/geometry.h"

namespace tui::draw {

std::optional<term::Position> input_box(term::Buffer& buf, const TuiState& state,
                                        const term::Rect& area);

}  // namespace tui::draw
