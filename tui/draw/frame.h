// One whole frame of the full screen, drawn from the screen state. From the
// bottom up: the status row; the bottom area (the picker box, the consent
// box, a waiting card's box over the input box, or the input box with the
// completion list), as high as what it shows needs; the side panel on a
// window 160 columns wide or wider; and above, the help page, the start
// screen, or the transcript (laid out at most 104 columns wide) with a
// progress line while a turn runs. A window below 30 x 10 shows only a
// message that it is too small; a card whose box does not fit leaves a
// notice over the transcript instead, and no input box.
//
// The frame writes back what the key handling needs: the transcript's
// visible rows and its scroll offset cut to what the lines allow, whether a
// card box was drawn with its visible and total body rows, the front card's
// scroll offset cut to its last page and its seen-to-end flag (set once the
// last page shows, never cleared). The cursor is set after the prompt or on
// the picker's search line, and left hidden otherwise.
#pragma once

#include "tui/state/instant.h"
#include "tui/state/tui_state.h"
#include "tui/term/terminal.h"

namespace tui::draw {

void draw_frame(term::Frame& frame, TuiState& state, Instant now = Clock::now());

}  // namespace tui::draw
