// Building cards from the agent's asks, and what the drawer and the key
// handler ask of them.
//
//   Card c = tui::new_card(true, 7, ask);       // a question card
//   std::vector<std::string> rows = tui::card_option_labels(c);
//
// Kinds of question card by the ask's "kind": "upload_consent" and
// "project_pick" are pick cards, "scope" a scope card, "ask" with a list at
// "/detail/questions" a several-question card, anything else a plain
// question. Option texts, the default and the danger text are cleaned for
// the terminal before they are compared or shown; missing or mistyped ask
// members read as empty texts, empty lists and false.
//
//   new_card: all flags clear, the first question loaded, the gate built.
//   load_current_question: for a several-question card, the ask's
//     "question" becomes "[i/n] " (two or more questions), "{header} · "
//     (a header) and the question's text; "options" its labels (an object's
//     "label", or a text item); "must_answer" true.
//   reset_card_gate: the gate built anew from the ask:
//     approval: a rule can be saved when there is no system change and the
//       ask offers "이 명령은 계속 허용"; the default is No for a system
//       change, a mail or messenger send, a dangerous command, or after a
//       rejection that failed to reach the server;
//     question: rows for the options and one for typed text; row 0 or the
//       option equal to the default is preselected, none on a must-answer
//       or scope card; such cards take no number keys unless they are picks.
//   card_option_labels: the rows' labels ("기타 입력..." last).
//   card_default_choice: the row marked as the default, if any.
//   card_default_note: why nothing or No is preselected, if anything.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "tui/cards/queries.h"
#include "tui/state/card.h"
#include "tui/state/instant.h"

namespace tui {

Card new_card(bool is_question, uint64_t id, remote::json::Value ask, Instant now = Clock::now());
void load_current_question(Card& card);
void reset_card_gate(Card& card, Instant now = Clock::now());

std::vector<std::string> card_option_labels(const Card& card);
std::optional<size_t> card_default_choice(const Card& card);
std::optional<std::string> card_default_note(const Card& card);
bool card_must_answer(const Card& card);
bool card_is_scope(const Card& card);
// card_is_pick and card_clean_options: tui/cards/queries.h.

// The gate every card has: the approval gate's or the question gate.
gate::Gate& card_gate(Card& card);
const gate::Gate& card_gate(const Card& card);

// The ask's "kind" text, "" when missing.
const std::string& card_kind(const Card& card);
// The ask's "detail", null when missing.
const remote::json::Value& card_detail(const Card& card);
// The ask's "/detail/system_change" is a text.
bool card_system_change(const Card& card);
// Why an approval defaults to No for its command (chat::approval_danger_text).
std::optional<std::string> card_danger_text(const Card& card);

}  // namespace tui
