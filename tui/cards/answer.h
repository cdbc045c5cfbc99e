// A decision on the front card becomes a request to the server.
//
//   tui::answer_card(state, gate::Chosen{1});      // on the screen thread
//
// answer_card works out what is sent and what the user is told, takes the
// card out of the queue (a several-question card stays until its last
// question) and starts a sender thread. It does nothing without a waiting
// card, while the front card is being sent, or without an open namespace.
//   approval card: allowing needs the whole command seen first; the answer
//     is "이번만 허용", "이 명령은 계속 허용" or "거절" (another instruction
//     rejects and keeps the typed text as the next message);
//   plain question: the chosen option's text, or the typed text;
//   several questions: each answer is collected (a typed "1, 3" picks
//     options where the question allows several), then all are posted;
//   pick card (upload consent, project choice): the chosen pick is posted
//     to the turn's action with "decision" "go" ("dismiss" for a cancel
//     pick); a name typed on a project choice asks for a new project.
// The sender threads report back as UiEvents: Answered on success,
// CardClosed when the server says the ask is closed (the card is dropped),
// and CardRetry with the card rebuilt for every other failure, so a card is
// never lost; a failed rejection comes back with No preselected. A pick
// action reports CardActionDone.
//
// send_card_answer, send_card_answers and send_card_action are the thread
// bodies; they run on the calling thread and own everything they use.
// follow_forwarder: the callback handed to the turn follower; it turns each
// follow event into a UiEvent (opened asks into cards) and calls
// `on_running` with the run id when the run starts.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "chat/follow_event.h"
#include "tui/keys/effect.h"
#include "tui/message/channel.h"
#include "tui/state/card.h"
#include "tui/state/tui_state.h"

namespace tui {

// CardAnswer (tui/keys/effect.h): allow once, allow and save, reject, a
// chosen row or a typed text.
void answer_card(TuiState& state, CardAnswer answer, Instant now = Clock::now());

// What every sender thread owns.
struct SendBase {
  EventSender tx;
  std::shared_ptr<orvo::client::Client> client;
  uint64_t namespace_id = 0;
  std::optional<std::string> runner_key;
  Card card;
  // Why no thread could send it: the request then fails with this at once.
  std::optional<Error> unsent;
};

struct AnswerJob : SendBase {
  std::string answer;
  std::string kind_label;                   // "승인 요청" or "질문"
  std::optional<std::string> next_message;  // typed with a rejection
  bool rejected = false;                    // the answer rejected an approval
};
struct AnswersJob : SendBase {
  std::vector<std::vector<std::string>> answers;
  std::string summary;
};
struct ActionJob : SendBase {
  remote::json::Value body;
  uint64_t turn_id = 0;
  uint64_t action = 0;
  std::string kind;  // the ask's "kind"
};

void send_card_answer(AnswerJob job);
void send_card_answers(AnswersJob job);
void send_card_action(ActionJob job);

// "{error}. 카드를 닫았습니다." without doubling the error's final periods.
std::string ask_closed_text(const Error& e);
// The card as it comes back after a failed answer: not sending, gate anew.
Card reshow_card(Card card);

std::function<orvo::chat::AskVerdict(orvo::chat::FollowEvent)> follow_forwarder(
    EventSender tx, std::function<void(uint64_t run_id)> on_running);

}  // namespace tui
