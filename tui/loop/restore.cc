/*
 * Writes the sequences that undo the full screen to a descriptor, then ends raw mode.
 */
#include "tui/loop/restore.h"

#include <unistd.h>

#include "tui/term/ansi.h"
#include "tui/term/control.h"

namespace tui {

void restore_terminal_on(int out_fd) {
  namespace ansi = term::ansi;
  (void)term::write_all(out_fd, ansi::kPopTitle);
  if (term::write_all(out_fd, ansi::kDisableBracketedPaste) &&
      term::write_all(out_fd, ansi::kLeaveAltScreen))
    (void)term::write_all(out_fd, ansi::kShowCursor);
  // Outside the chain, so raw mode ends even after a failed write.
  term::disable_raw_mode();
}

void restore_terminal() {
  restore_terminal_on(STDOUT_FILENO);
}

}  // namespace tui
