// The screen loop's handlers in this build: events to the screen's event
// handlers, keys to the key handler and its effects, pastes to the paste
// handler, frames to the frame drawing (with one-column stand-ins for
// ambiguous-width characters when the terminal draws them wide), release
// checks and installs to their workers, and the window title to the
// terminal on `out_fd`.
#pragma once

#include "tui/loop/screen_loop.h"

namespace tui {

LoopParts screen_parts(int out_fd);

}  // namespace tui
