// What one key press does on the full screen. The keys are tried in a fixed
// order: Ctrl+C and Ctrl+D everywhere; then the open overlay (help, picker,
// external-model consent), which takes every key; then the screen keys
// (Ctrl+Home, Ctrl+End, PageUp, PageDown, Shift+Tab for the execution mode,
// Ctrl+O for the step details); then the card that waits for an answer;
// then Esc; and last the prompt editor with its completion list.
//
//   KeyEffects fx = handle_key(state, key, {.now = Clock::now(),
//                                            .plain_terminal = plain_terminal()});
//   for (const KeyEffect& e : fx) ...   // tui/keys/perform.h
//
// Everything the key changes on the screen is done on the state; what it
// asks of the server, the workers or the rest of the controller comes back
// as effects, in the order they are to be carried out.
//   Ctrl+C: a second press within 2 s quits; otherwise it stops the running
//     turn, or closes the overlay, or clears the input, or says how to quit.
//   stop_turn: sets the followed turn's stop flag (the follow worker sends
//     the cancel), marks the running turn's entry and says so. Nothing
//     without a running turn.
//   key_is: the same key code and, for characters and function keys, the
//     same character or number; modifiers are not compared.
#pragma once

#include "tui/keys/effect.h"
#include "tui/state/instant.h"
#include "tui/state/tui_state.h"
#include "tui/term/event.h"

namespace tui {

struct KeyContext {
  Instant now{};
  bool plain_terminal = true;  // tui/keys/consent.h
};

KeyEffects handle_key(TuiState& state, const term::KeyEvent& key, const KeyContext& context);
void stop_turn(TuiState& state, Instant now);
bool key_is(const term::KeyEvent& key, const term::KeyEvent& other);

}  // namespace tui
