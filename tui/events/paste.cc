/*
 * Routes a paste by what is open, looking at the overlay first, then the front card, and falling
 * back to the prompt editor.
 */
#include "tui/events/paste.h"

#include "tui/cards/card.h"
#include "tui/gate/guard.h"
#include "tui/input/input.h"
#include "tui/input/paste.h"

namespace tui {

void on_paste(TuiState& state, std::string_view text, Instant now) {
  state.last_key_at = now;
  if (state.overlay.index() == 0) {
    if (!state.cards.empty()) {
      gate::Gate& g = card_gate(state.cards.front());
      // paste_text is tried only for a drawn card; if it declines, the choice is reset and the
      // editor takes the text.
      if (state.card_drawn && gate::paste_text(g, now, text)) return;
      gate::reset_choice(g);
    }
    input::insert_pasted(state.input, text);
    return;
  }
  if (Picker* picker = std::get_if<Picker>(&state.overlay)) {
    // Each character is replaced singly, so CRLF becomes two blanks.
    for (char c : text) picker->filter += (c == '\r' || c == '\n') ? ' ' : c;
    picker->selected = 0;
  }
  if (!state.cards.empty()) {
    gate::Gate& g = card_gate(state.cards.front());
    g.last_key_at = now;
    gate::reset_choice(g);
  }
}

}  // namespace tui
