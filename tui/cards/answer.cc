/*
 * Turns the user's decision on the front card into a server request and the server's reply into UI
 * events. answer_card picks a handler by the sort of card; the handler works out the answer, moves
 * the card out of the queue into a job, and start runs the matching send_ function with it. From
 * then on the job owns the card, so each sender has to report an outcome through the event
 * channel, handing the card back when the request failed. follow_forwarder is the other direction:
 * it translates events of a followed turn, opened asks among them, into UI events.
 */
#include "tui/cards/answer.h"

#include "base/utf8.h"
#include "chat/asks.h"
#include "chat/upload_consent.h"
#include "remote/texts/display.h"
#include "runner/connect/link.h"
#include "tui/cards/card.h"
#include "tui/loop/panic.h"
#include "tui/message/closures.h"
#include "tui/message/error_text.h"
#include "tui/state/notice.h"
#include "tui/view/json_read.h"

namespace tui {
namespace {

using remote::json::Object;
using remote::json::Value;

// Sent as the answer and also compared in send_card_answer, which shows the user a clearer wording
// for it.
constexpr std::string_view kSaveRuleAnswer = "이 명령은 계속 허용";
constexpr std::string_view kReject = "거절";

using view::str_member;
using view::u64_member;

// Runs a request with the job's client; without one, or without a thread
// to send it, the request fails.
template <class F>
Result<Value> with_client(const SendBase& job, F request) {
  // The thread failure is checked first, so a job that start runs in place never makes a network
  // call on the caller's thread.
  if (job.unsent) return fail(*job.unsent);
  if (!job.client) return fail("서버 연결이 없습니다");
  return request(*job.client);
}

// An empty key counts as no key, so requests carry either a usable key or none.
std::optional<std::string> runner_key_of(TuiState& state) {
  if (!state.runner) return std::nullopt;
  std::string key = orvo::connect::runner_key(*state.runner);
  if (key.empty()) return std::nullopt;
  return key;
}

// Needs an open namespace, since namespace_id is dereferenced unchecked; answer_card has tested it
// before any handler runs. Fields special to a job type are filled in by the caller.
template <class Job>
Job job_for(TuiState& state, Card card) {
  Job job;
  job.tx = state.events_tx;
  job.client = state.client;
  job.namespace_id = *state.namespace_id;
  job.runner_key = runner_key_of(state);
  job.card = std::move(card);
  return job;
}

// Takes the front card out of the queue, marked as being sent.
Card take_front(TuiState& state) {
  // References to the front card no longer refer to it after the pop, so handlers must copy what
  // they need beforehand and use the returned card afterwards.
  Card card = std::move(state.cards.front());
  state.cards.pop_front();
  card.sending = true;
  return card;
}

// The body on a thread of its own; without one, here, failing at once, so
// the card comes back as after any failed send.
template <class Job>
void start(void (*body)(Job), Job job) {
  // Both closures hold their own copy of the job, since only one of them will run. The fallback
  // sets unsent, which makes with_client fail, and the body then takes its ordinary failure path.
  spawn_worker([body, job] { body(job); },
               [body, job](const Error& e) mutable {
                 job.unsent = e;
                 body(std::move(job));
               });
}

void send_one(TuiState& state, std::string answer, std::string_view label, uint8_t level,
              std::optional<std::string> next_message, bool rejected, Instant now) {
  Card card = take_front(state);
  const bool approval = !card.is_question;
  // The notice appears before the request has been made; a failure reaches the user later as a
  // CardRetry event.
  flash(state, std::string(label) + ": 보냈습니다", level, now);
  auto job = job_for<AnswerJob>(state, std::move(card));
  job.answer = std::move(answer);
  job.kind_label = approval ? "승인 요청" : "질문";
  job.next_message = std::move(next_message);
  job.rejected = rejected;
  start(&send_card_answer, std::move(job));
}

void answer_approval(TuiState& state, const CardAnswer& answer, Instant now) {
  const Card& card = state.cards.front();
  const bool allowing = std::holds_alternative<gate::AllowOnce>(answer) ||
                        std::holds_alternative<gate::AllowAndSave>(answer);
  // Only the two allowing answers wait for read_to_end; a rejection or typed text goes through at
  // any time. The card stays in the queue here, so the user can scroll on and answer again.
  if (allowing && !card.read_to_end) {
    flash(state, "명령 전체를 끝까지 본 뒤에 허용할 수 있습니다(PgDn)", kNoticeError, now);
    return;
  }
  if (std::holds_alternative<gate::AllowOnce>(answer)) {
    send_one(state, "이번만 허용", "예(이번만 허용)", kNoticeSuccess, std::nullopt, false, now);
  } else if (std::holds_alternative<gate::AllowAndSave>(answer)) {
    send_one(state, std::string(kSaveRuleAnswer), "예(규칙 저장 후 계속 허용)", kNoticeSuccess,
             std::nullopt, false, now);
  } else if (std::holds_alternative<gate::Reject>(answer)) {
    send_one(state, std::string(kReject), "아니오", kNoticePlain, std::nullopt, true, now);
  } else if (const gate::Text* typed = std::get_if<gate::Text>(&answer)) {
    // The server receives a plain rejection. The typed text travels beside it as next_message,
    // which send_card_answer passes on in every outcome, so it survives a closed ask or a failed
    // send.
    send_one(state, std::string(kReject), "아니오(적은 글은 다음 지시로)", kNoticePlain,
             typed->text, true, now);
  }
}

void answer_plain_question(TuiState& state, const CardAnswer& answer, Instant now) {
  std::string text;
  if (const gate::Text* typed = std::get_if<gate::Text>(&answer)) {
    text = typed->text;
  } else if (const gate::Chosen* chosen = std::get_if<gate::Chosen>(&answer)) {
    const std::vector<std::string> options = card_clean_options(state.cards.front());
    // A row beyond the cleaned options is ignored before the card is taken, so it stays open for
    // another answer.
    if (chosen->row >= options.size()) return;
    text = options[chosen->row];
  } else {
    return;
  }
  send_one(state, std::move(text), "응답", kNoticePlain, std::nullopt, false, now);
}

// Several picks must be asked for by a boolean "multiple" that is true; a missing member, another
// type or an index past the last question means one.
bool current_allows_several(const Card& card) {
  if (card.question_index >= card.questions.size()) return false;
  const Value* m = card.questions[card.question_index].find("multiple");
  return m && m->is_bool() && m->as_bool();
}

// Questions are joined by " / " and the picks within one by ", ": {{"a", "b"}, {"c"}} gives "a, b
// / c".
std::string summary_of(const std::vector<std::vector<std::string>>& answers) {
  std::string out;
  for (const auto& texts : answers) {
    if (!out.empty()) out += " / ";
    for (size_t i = 0; i < texts.size(); ++i) {
      if (i) out += ", ";
      out += texts[i];
    }
  }
  return out;
}

void answer_several(TuiState& state, const CardAnswer& answer, Instant now) {
  Card& card = state.cards.front();
  const std::vector<std::string> options = card_clean_options(card);
  std::vector<std::string> texts;
  const gate::Chosen* chosen = std::get_if<gate::Chosen>(&answer);
  if (const gate::Text* typed = std::get_if<gate::Text>(&answer)) {
    // Typed text is matched against the options, with several picks permitted only if the current
    // question says so; a chosen row gives exactly one text.
    texts = orvo::chat::pick_numbered_options(typed->text, options, current_allows_several(card));
  } else if (chosen && chosen->row < options.size()) {
    texts = {options[chosen->row]};
  } else {
    return;
  }
  card.answers.push_back(std::move(texts));
  // With three questions, the answers at index 0 and 1 move on to the next question and return,
  // and the one at index 2 falls through to the send. The card keeps its place at the front
  // meanwhile, holding the answers so far.
  if (card.question_index + 1 < card.questions.size()) {
    ++card.question_index;
    load_current_question(card);
    // The gate belongs to the question on screen, so it starts anew along with the scroll position
    // for the next one.
    reset_card_gate(card, now);
    card.scroll = 0;
    return;
  }
  Card sent = take_front(state);
  // The answers move from the card into the job, as the card itself may come back to be answered
  // from the start.
  std::vector<std::vector<std::string>> answers = std::move(sent.answers);
  sent.answers.clear();
  flash(state, "응답을 보냈습니다", kNoticePlain, now);
  auto job = job_for<AnswersJob>(state, std::move(sent));
  job.summary = summary_of(answers);
  job.answers = std::move(answers);
  start(&send_card_answers, std::move(job));
}

void answer_pick(TuiState& state, const CardAnswer& answer, Instant now) {
  const Card& card = state.cards.front();
  Value body;
  if (const gate::Text* typed = std::get_if<gate::Text>(&answer)) {
    const std::string_view name = utf8::trim(typed->text);
    // An upload consent takes no typed name, and a blank name would ask for a nameless project.
    // Both leave the card open.
    if (card_kind(card) == "upload_consent" || name.empty()) return;
    Object o;
    o.put("decision", "go");
    o.put("name", std::string(name));
    o.put("to", "new");
    body = std::move(o);
  } else if (const gate::Chosen* chosen = std::get_if<gate::Chosen>(&answer)) {
    const Value* picks = card.ask.find("picks");
    if (!picks || !picks->is_array() || chosen->row >= picks->as_array().size()) return;
    const Value& pick = picks->as_array()[chosen->row];
    // The choice is judged by the pick's "to" member, not its row, so a cancel pick may stand
    // anywhere in the list.
    if (str_member(pick, "to") == "cancel") {
      Object o;
      o.put("decision", "dismiss");
      body = std::move(o);
    } else {
      // The pick's own members are sent back along with the decision, so the server sees which
      // target was chosen. A pick that is not an object sends the decision alone.
      Object o = pick.is_object() ? pick.as_object() : Object();
      o.put("decision", "go");
      body = std::move(o);
    }
  } else {
    return;
  }
  // These are read while the card is still at the front, because take_front ends the life of what
  // `card` refers to.
  const uint64_t turn_id = u64_member(card.ask, "turn_id").value_or(0);
  const uint64_t action = u64_member(card.ask, "idx").value_or(0);
  std::string kind = card_kind(card);
  Card sent = take_front(state);
  flash(state, "선택: 보냈습니다", kNoticePlain, now);
  auto job = job_for<ActionJob>(state, std::move(sent));
  job.body = std::move(body);
  job.turn_id = turn_id;
  job.action = action;
  job.kind = std::move(kind);
  start(&send_card_action, std::move(job));
}

void send(const EventSender& tx, UiEvent e) {
  send_event(tx, std::move(e));
}

}  // namespace

void answer_card(TuiState& state, CardAnswer answer, Instant now) {
  // The namespace test is what allows job_for to dereference it, and the sending test keeps a card
  // from being answered twice.
  if (state.cards.empty() || state.cards.front().sending || !state.namespace_id) return;
  const Card& card = state.cards.front();
  if (!card.is_question) {
    // Order matters: approvals are split off first, and a pick card is recognised before the
    // questions list is looked at, so it posts to the turn's action rather than to the ask.
    answer_approval(state, answer, now);
  } else if (card_is_pick(card)) {
    answer_pick(state, answer, now);
  } else if (!card.questions.empty()) {
    answer_several(state, answer, now);
  } else {
    answer_plain_question(state, answer, now);
  }
}

std::string ask_closed_text(const Error& e) {
  // All final periods are stripped before one is added, so an error ending in "closed.." reads
  // "closed." followed by the notice.
  std::string text = error_text(e);
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text + ". 카드를 닫았습니다.";
}

// Unlike the senders' failure paths, this leaves `returned` as it was, since the server asked for
// the card again and no send failed.
Card reshow_card(Card card) {
  card.sending = false;
  reset_card_gate(card);
  return card;
}

void send_card_answer(AnswerJob job) {
  Result<Value> reply = with_client(job, [&](const orvo::client::Client& c) {
    return orvo::chat::post_ask_answer(c, job.namespace_id, static_cast<int64_t>(job.card.id),
                                       job.answer, job.runner_key);
  });
  if (reply) {
    const std::string shown =
        job.answer == kSaveRuleAnswer ? std::string("규칙 저장 후 계속 허용") : job.answer;
    ev::Answered a;
    const std::optional<uint64_t> conversation = u64_member(*reply, "conversation_id");
    const std::optional<uint64_t> turn = u64_member(*reply, "turn_id");
    // Following needs both ids; if the reply has only one of them, the event keeps its defaults
    // and no turn is named.
    if (conversation && turn) {
      a.follow = true;
      a.conversation_id = *conversation;
      a.turn_id = *turn;
    }
    a.line = job.kind_label + "에 응답했습니다: " + shown;
    a.next_message = std::move(job.next_message);
    // Only a rejection sets this; allowing and answering a question leave it false.
    a.count_on_turn = job.rejected;
    send(job.tx, std::move(a));
    return;
  }
  // A closed ask can't be answered any more, so the card is dropped here rather than offered
  // again. The typed next message is still handed over.
  if (reply.error().is(ErrorKind::AskClosed)) {
    send(job.tx, ev::CardClosed{ask_closed_text(reply.error()), std::move(job.next_message)});
    return;
  }
  Card card = std::move(job.card);
  card.sending = false;
  card.returned = true;
  // The flag is set before reset_card_gate, which gets the card in its final state. It is only
  // ever raised here, so an earlier failed rejection is not forgotten.
  if (job.rejected) card.default_no_after_failure = true;
  reset_card_gate(card);
  send(job.tx, ev::CardRetry{std::move(card),
                             "응답을 보내지 못해 다시 질문합니다: " + error_text(reply.error()),
                             std::move(job.next_message)});
}

void send_card_answers(AnswersJob job) {
  Result<Value> reply = with_client(job, [&](const orvo::client::Client& c) {
    return orvo::chat::post_ask_answers(c, job.namespace_id, static_cast<int64_t>(job.card.id),
                                        job.answers, job.runner_key);
  });
  if (reply) {
    ev::Answered a;
    a.line = "질문에 응답했습니다: " + job.summary;
    send(job.tx, std::move(a));
    return;
  }
  if (reply.error().is(ErrorKind::AskClosed)) {
    send(job.tx, ev::CardClosed{ask_closed_text(reply.error()), std::nullopt});
    return;
  }
  Card card = std::move(job.card);
  card.sending = false;
  card.returned = true;
  // The answers went out as one request, so a failure starts the whole card over from the first
  // question. The index must be reset before load_current_question, which loads the question it
  // points to.
  card.question_index = 0;
  card.answers.clear();
  load_current_question(card);
  reset_card_gate(card);
  send(job.tx, ev::CardRetry{std::move(card),
                             "응답을 보내지 못해 다시 질문합니다: " + error_text(reply.error()),
                             std::nullopt});
}

void send_card_action(ActionJob job) {
  Result<Value> reply = with_client(job, [&](const orvo::client::Client& c) {
    return orvo::chat::post_turn_action(c, job.namespace_id, job.turn_id, job.action, job.body);
  });
  // Every failure, a closed ask included, gives the card back here; this path has no CardClosed
  // outcome.
  if (!reply) {
    Card card = std::move(job.card);
    card.sending = false;
    card.returned = true;
    reset_card_gate(card);
    send(job.tx,
         ev::CardRetry{std::move(card), "선택을 보내지 못했습니다: " + error_text(reply.error()),
                       std::nullopt});
    return;
  }
  const Value& r = *reply;
  ev::CardActionDone done;
  if (const Value* open = r.find("open")) {
    if (const Value* id = open->find("project_id"); id && id->is_integer()) {
      // The JSON type keeps unsigned and negative integers apart, so the accessor must match the
      // kind. Either way the id is passed on as decimal text.
      done.open_project = id->kind() == remote::json::Kind::Unsigned
                              ? std::to_string(id->as_unsigned())
                              : std::to_string(id->as_negative());
      done.project_name = str_member(*open, "project");
    }
  }
  // The presence of "moved" is enough, whatever its value. It keeps the conversation and also
  // rules out showing a card again below.
  const bool moved = r.find("moved") != nullptr;
  done.keep_conversation = moved;
  // The server may answer an action with another card. An upload consent is built fresh from the
  // reply; a reply of the same kind as the answered card shows that card again. For other kinds no
  // card is set, and only the message is reported.
  if (str_member(r, "status") == "card" && !moved) {
    if (str_member(r, "kind") == "upload_consent") {
      Value json = orvo::chat::upload_consent_card(r, job.turn_id, job.action);
      const uint64_t id = u64_member(json, "id").value_or(0);
      done.card = new_card(true, id, std::move(json));
    } else if (str_member(r, "kind") == job.kind) {
      done.card = reshow_card(std::move(job.card));
    }
  }
  // The text comes from the server, so it goes through the display cleaning before it reaches the
  // screen.
  done.message = remote::clean_display_text(str_member(r, "message"));
  done.turn_id = job.turn_id;
  send(job.tx, std::move(done));
}

std::function<orvo::chat::AskVerdict(orvo::chat::FollowEvent)> follow_forwarder(
    EventSender tx, std::function<void(uint64_t run_id)> on_running) {
  namespace f = orvo::chat::follow;
  // The callback owns its sender and on_running, so it can outlive this call. It takes the event
  // by value, which lets the branches below move the strings and asks out of it.
  return [tx = std::move(tx), on_running = std::move(on_running)](
             orvo::chat::FollowEvent event) -> orvo::chat::AskVerdict {
    const auto ask_id = [](const Value& ask) { return u64_member(ask, "id").value_or(0); };
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, f::Queued>) {
            send(tx, ev::QueueWait{std::move(e.wait_text)});
          } else if constexpr (std::is_same_v<E, f::Title>) {
            send(tx, ev::TitleChanged{std::move(e.title)});
          } else if constexpr (std::is_same_v<E, f::StepStarted>) {
            send(tx, ev::StepUpdate{Step{std::move(e.tool), std::move(e.screen)}});
          } else if constexpr (std::is_same_v<E, f::ModelText>) {
            send(tx, ev::ModelText{std::move(e.text)});
          } else if constexpr (std::is_same_v<E, f::StepFailed>) {
            // A refused step is not marked as failed: the two flags are opposites, so exactly one
            // of them is set.
            send(tx, ev::StepUpdate{Step{{}, std::move(e.screen), !e.refused, e.refused}});
          } else if constexpr (std::is_same_v<E, f::ApprovalAsk>) {
            // The id is read in a statement of its own because the order in which arguments are
            // evaluated is not fixed; inside the call, the ask could already have been moved away.
            const uint64_t id = ask_id(e.ask);
            send(tx, ev::CardOpened{new_card(false, id, std::move(e.ask))});
          } else if constexpr (std::is_same_v<E, f::QuestionAsk>) {
            const uint64_t id = ask_id(e.ask);
            send(tx, ev::CardOpened{new_card(true, id, std::move(e.ask))});
          } else if constexpr (std::is_same_v<E, f::AskEnded>) {
            send(tx, ev::AskGone{static_cast<uint64_t>(e.ask_id)});
          } else if constexpr (std::is_same_v<E, f::CancelSent>) {
            send(tx, ev::CancelSent{});
          } else if constexpr (std::is_same_v<E, f::Context>) {
            send(tx, ev::ContextUsage{e.used, e.window});
          } else if constexpr (std::is_same_v<E, f::ServerRestarting>) {
            send(tx, ev::Notice{kServerRestartingNotice, kNoticeError});
          } else if constexpr (std::is_same_v<E, f::Running>) {
            // An empty on_running is allowed; the run id is then dropped, as no UI event is sent
            // for it.
            if (on_running) on_running(e.run_id);
          }
        },
        event);
    // The verdict is the same for every event: the follower never gets an answer from here. The
    // user's decision goes to the server separately, through answer_card.
    return orvo::chat::AskVerdict::Keep;
  };
}

}  // namespace tui
