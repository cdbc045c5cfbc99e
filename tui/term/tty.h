// The effects of an AnsiBackend on a real terminal: writes to `out_fd`, its
// size from the same descriptor, and the cursor-position question answered
// through the event reader (one second at most).
#pragma once

#include "tui/term/ansi_backend.h"
#include "tui/term/events.h"

namespace tui::term {

AnsiIo tty_io(int out_fd, EventReader* input);

}  // namespace tui::term
