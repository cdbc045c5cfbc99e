// The screen loop's handlers in this build: events to the screen's event
// handlers, keys to the key handler and its effects, pastes to the paste
// handler, frames to the frame drawing, release checks and installs to
// their workers, and the window title to the terminal on `out_fd`.
#pragma once

#include "tui/loop/screen_loop.h"

namespace tui {

LoopParts screen_parts(int out_fd);

// Applies an event through handle_event; every kind has its handler.
bool apply_event(TuiState& state, UiEvent& event);

}  // namespace tui
