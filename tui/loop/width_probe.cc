/*
 * Measures how far the cursor moves over one printed character, and holds a process-wide flag for
 * such an answer.
 */
#include "tui/loop/width_probe.h"

#include <string>

#include "tui/term/ansi.h"

namespace tui {

bool probe_ambiguous_width(const ProbeIo& io) {
  const Result<term::Position> before = io.cursor();
  if (!before || !io.write("\u00b7")) return false;
  const Result<term::Position> after = io.cursor();
  if (!after) return false;
  std::string back;
  term::ansi::move_to(back, before->x, before->y);
  if (!io.write(back)) return false;
  // Column 5 to 7 gives true, 5 to 6 gives false.
  return term::sat_sub(after->x, before->x) == 2;
}

std::atomic<bool>& ambiguous_width_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace tui
