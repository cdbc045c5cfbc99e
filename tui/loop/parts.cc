/*
 * Fills a LoopParts with small lambdas that pass the loop's calls on to the handlers. State comes
 * in as an argument on each call; the lambdas themselves hold only the plain-terminal setting and
 * the output descriptor, which must stay open as long as titles are set.
 */
#include "tui/loop/parts.h"

#include "tui/draw/ambiguous.h"
#include "tui/draw/frame.h"
#include "tui/events/handle_event.h"
#include "tui/events/paste.h"
#include "tui/keys/consent.h"
#include "tui/keys/keys.h"
#include "tui/keys/perform.h"
#include "tui/loop/width_probe.h"
#include "tui/term/ansi.h"
#include "tui/term/control.h"
#include "tui/update/in_chat_update.h"
#include "tui/update/release_check.h"

namespace tui {

LoopParts screen_parts(int out_fd) {
  LoopParts p;
  p.handle_event = [](TuiState& s, UiEvent e) { handle_event(s, std::move(e)); };
  // plain_terminal() is asked once, when the parts are built, not at each key.
  p.key = [plain = plain_terminal()](TuiState& s, const term::KeyEvent& key, Instant now) {
    perform_all(s, handle_key(s, key, {.now = now, .plain_terminal = plain}), now);
  };
  p.paste = [](TuiState& s, std::string_view text, Instant now) { on_paste(s, text, now); };
  p.draw = [](term::Frame& f, TuiState& s) {
    draw::draw_frame(f, s);
    // Runs last because it works on cells already drawn; the flag is read anew for each frame.
    if (ambiguous_width_flag().load()) draw::fix_ambiguous_cells(f.buffer());
  };
  p.start_release_check = [](TuiState& s) { start_release_check(s, false); };
  p.install_update = [](TuiState& s) { install_pending_update(s); };
  p.set_title = [out_fd](std::string_view title) {
    (void)term::write_all(out_fd, term::ansi::set_title(title));
  };
  return p;
}

}  // namespace tui
