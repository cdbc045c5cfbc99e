// Carries out the effects of a key (tui/keys/effect.h), in order, on the
// screen thread. Each effect goes to the part of the controller that does
// that work: sending a message, the slash commands, card answers, the
// execution mode and the model, opening a conversation or a project,
// downloads, and the memo.
//   perform: one effect, its error if it could not be carried out.
//   perform_all: every effect; a failure becomes the transient error
//     notice, except the memo's save, whose outcome the screen never shows.
#pragma once

#include "base/error.h"
#include "tui/keys/effect.h"
#include "tui/state/instant.h"
#include "tui/state/tui_state.h"

namespace tui {

Result<void> perform(TuiState& state, const KeyEffect& effect, Instant now = Clock::now());
void perform_all(TuiState& state, const KeyEffects& effects, Instant now);

}  // namespace tui
