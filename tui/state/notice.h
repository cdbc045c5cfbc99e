// The two ways the screen tells the user something.
//   push_notice: a notice line appended to the transcript (levels of
//     tui/state/turn.h), scrolled into view.
//   flash: the transient notice above the input, replacing any earlier one;
//     the screen loop removes it once it is more than 4 s old. The only
//     operation that sets it.
#pragma once

#include <cstdint>
#include <string>

#include "tui/state/instant.h"
#include "tui/state/tui_state.h"

namespace tui {

void push_notice(TuiState& state, std::string text, uint8_t level);
void flash(TuiState& state, std::string text, uint8_t level, Instant now = Clock::now());

}  // namespace tui
