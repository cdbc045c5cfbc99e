/*
 * Applies card events to the queue in TuiState, whose front card is the one the status row gives
 * hints for. The handlers change the queue, the input box and the notices directly, while
 * follow-up work goes out on events_tx as new events. Text typed with a rejection passes through
 * keep_rejection_text, so it survives both a retry and a closed card.
 */
#include "tui/events/card_events.h"

#include <algorithm>

#include "base/fd.h"
#include "tui/cards/card.h"
#include "tui/input/input.h"
#include "tui/state/notice.h"

namespace tui {
namespace {

// Without is_question the id alone decides; with it, a question and an approval that share an id
// can both wait.
bool queued(const TuiState& state, uint64_t id, std::optional<bool> is_question) {
  return std::any_of(state.cards.begin(), state.cards.end(), [&](const Card& c) {
    return c.id == id && (!is_question || c.is_question == *is_question);
  });
}

void ring_bell() {
  fdio::write_all(1, "\a");
}

}  // namespace

void on_card_opened(TuiState& state, ev::CardOpened e) {
  if (queued(state, e.card.id, e.card.is_question)) return;
  state.cards.push_back(std::move(e.card));
  ring_bell();
}

void on_card_retry(TuiState& state, ev::CardRetry e) {
  push_notice(state, std::move(e.error), kNoticeError);
  if (e.typed_text) keep_rejection_text(state, *e.typed_text);
  state.cards.push_front(std::move(e.card));
}

void on_ask_gone(TuiState& state, const ev::AskGone& e, Instant now) {
  // The size tells whether a card was removed; an ask with no card left in the queue stays silent.
  const size_t before = state.cards.size();
  std::erase_if(state.cards, [&](const Card& c) { return c.id == e.ask_id; });
  if (state.cards.size() != before) {
    flash(state, "질문이 닫혔습니다. 기본값으로 진행되었거나 다른 곳에서 응답했습니다.",
          kNoticePlain, now);
  }
}

void on_card_closed(TuiState& state, ev::CardClosed e) {
  state.notice.reset();
  push_notice(state, std::move(e.message), kNoticeError);
  if (e.typed_text) keep_rejection_text(state, *e.typed_text);
}

void on_answered(TuiState& state, ev::Answered e) {
  if (e.next_message) {
    if (state.busy()) {
      // This replaces a message that was already deferred.
      state.deferred_message = std::move(e.next_message);
    } else {
      send_event(state.events_tx, ev::SubmitQueued{std::move(*e.next_message)});
    }
  }
  if (e.count_on_turn) {
    if (TurnEntry* turn = find_active_turn(state.transcript)) ++turn->refusals;
  }
  if (e.follow) {
    // Must run before e.line is moved into the RunnerLine event below. A line "a: b" gives the
    // label followed by ": b"; without ": " the label stands alone.
    const size_t colon = e.line.find(": ");
    const std::string text = colon == std::string::npos
                                 ? std::string(kScopeLabel)
                                 : std::string(kScopeLabel) + ": " + e.line.substr(colon + 2);
    send_event(state.events_tx, ev::FollowTurn{text, e.conversation_id, e.turn_id});
  }
  send_event(state.events_tx, ev::RunnerLine{std::move(e.line)});
}

void keep_rejection_text(TuiState& state, const std::string& text) {
  if (state.input.chars.empty()) {
    input::set_text(state.input, text);
    push_notice(state, "거절하며 적은 글은 보내지 않고 입력 칸에 두었습니다.", kNoticePlain);
    return;
  }
  input::set_text(state.input, input::text(state.input) + "\n" + text);
  push_notice(state, "거절하며 적은 글은 보내지 않고 입력 칸의 글 뒤에 붙였습니다.", kNoticePlain);
}

bool queue_pick_card(TuiState& state, Card card) {
  if (queued(state, card.id, std::nullopt)) return false;
  state.cards.push_back(std::move(card));
  return true;
}

void keep_scope_cards(TuiState& state) {
  std::erase_if(state.cards, [](const Card& c) { return !card_is_scope(c) || c.sending; });
}

}  // namespace tui
