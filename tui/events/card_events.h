// How the screen applies the events of cards and their answers, and the
// queue rules they follow.
//   CardOpened: a card with the same id and kind as a queued one is dropped;
//     otherwise it joins the back of the queue and the terminal bell rings.
//   CardRetry: the error as a notice, the text typed with a rejection back
//     into the input, and the card at the front again.
//   AskGone: every card of that ask leaves the queue, with a transient
//     notice when one did.
//   CardClosed: the message as a notice, the typed text back into the input.
//   Answered: a message held with a rejection is sent next (or kept for
//     after the running turn), a rejection counts on the active turn, a new
//     turn named by the answer is followed ("범위: {}"), and the answer line
//     goes out as a runner line.
//   keep_rejection_text: what the user wrote while refusing an approval is
//     never sent; it goes back into the input box, after a line break when
//     the input already holds text, with a notice saying so.
//   queue_pick_card: a pick card built from a turn's actions joins the queue
//     unless one with its id waits.
//   keep_scope_cards: at the end of the followed turn only scope cards that
//     are not being sent stay.
#pragma once

#include <string>

#include "tui/message/ui_event.h"
#include "tui/state/tui_state.h"

namespace tui {

void on_card_opened(TuiState& state, ev::CardOpened e);
void on_card_retry(TuiState& state, ev::CardRetry e);
void on_ask_gone(TuiState& state, const ev::AskGone& e, Instant now = Clock::now());
void on_card_closed(TuiState& state, ev::CardClosed e);
void on_answered(TuiState& state, ev::Answered e);

void keep_rejection_text(TuiState& state, const std::string& text);
bool queue_pick_card(TuiState& state, Card card);
void keep_scope_cards(TuiState& state);

// The label before the part of an answer line that names a scope.
inline constexpr const char* kScopeLabel = "범위";

}  // namespace tui
