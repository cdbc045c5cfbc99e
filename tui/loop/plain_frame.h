// The frame the screen loop draws until the full frame drawing is in this
// build: the transcript in the rows that are left (its newest lines at the
// bottom, scrolled by `scroll`), the input box and the status row. No card
// box, overlay, side panel or start screen: those come with the full frame.
// Sets `card_drawn` to false, since no card is drawn, and `page_rows`.
#pragma once

#include "tui/state/tui_state.h"
#include "tui/term/terminal.h"

namespace tui {

void plain_frame(term::Frame& frame, TuiState& state);

}  // namespace tui
