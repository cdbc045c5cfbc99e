/*
 * Applies the events of a conversation's turns to the screen state. handle_turn_event picks the
 * handler by the event's type; live events change the turn that find_active_turn gives and leave
 * the transcript alone when there is none. When a turn finishes, its stop flag goes first, then
 * what waited behind it is posted as new events, and then its answer's actions become cards,
 * watched runs or a refresh poll. A turn that arrives while state.busy() waits in a single slot
 * made of queued_text, queued_conversation and queued_turn, which are set and cleared together.
 */
#include "tui/events/turn_events.h"

#include "chat/context_text.h"
#include "chat/json_read.h"
#include "chat/project_pick.h"
#include "chat/upload_consent.h"
#include "remote/texts/display.h"
#include "remote/texts/labels.h"
#include "tui/cards/answer.h"
#include "tui/cards/card.h"
#include "tui/events/card_events.h"
#include "tui/gate/turn_json.h"
#include "tui/input/input.h"
#include "tui/runner_facts.h"
#include "tui/state/notice.h"
#include "tui/work/conversation_lists.h"
#include "tui/work/pollers.h"
#include "tui/work/send.h"

namespace tui {

using remote::json::Array;
using remote::json::Object;
using remote::json::Value;

namespace {

// The result refers into v or to a shared static null, so it must not outlive v; callers that keep
// the value copy it into the turn.
const Value& member_or_null(const Value& v, std::string_view name) {
  static const Value kNull;
  const Value* m = v.find(name);
  return m ? *m : kNull;
}

// Refuses negative numbers before the cast, which would turn -1 into a huge id: 7 gives 7, -1
// gives nothing.
std::optional<uint64_t> non_negative(const Value* v) {
  const auto n = orvo::chat::json_i64(v);
  if (!n || *n < 0) return std::nullopt;
  return static_cast<uint64_t>(*n);
}

// The deferred message is sent again and the queued turn followed, in that
// order, once the followed turn has ended either way.
void release_held_messages(TuiState& state) {
  if (state.deferred_message) {
    std::string text = std::move(*state.deferred_message);
    // Needed after the move: a moved-from optional still has a value and would count as a waiting
    // message.
    state.deferred_message.reset();
    send_event(state.events_tx, ev::SubmitQueued{std::move(text)});
  }
  if (state.queued_text) {
    // The ids are copied out before they are zeroed below. Whether a turn is waiting is told by
    // queued_text alone, not by the ids.
    ev::FollowTurn follow{std::move(*state.queued_text), state.queued_conversation,
                          state.queued_turn};
    state.queued_text.reset();
    state.queued_conversation = 0;
    state.queued_turn = 0;
    send_event(state.events_tx, std::move(follow));
  }
}

// Copies just the four fields that handle_turn_actions and pick_card_action read, so that the
// actions are handled without a reference into the transcript and without copying steps or
// progress.
TurnEntry actions_entry(const TurnEntry& from) {
  TurnEntry e;
  e.created_by = from.created_by;
  e.state = from.state;
  e.answer = from.answer;
  e.id = from.id;
  return e;
}

bool is_goal_turn(const Value& turn) {
  return orvo::chat::json_at(turn, "/options/goal") != nullptr ||
         orvo::chat::json_str_field(turn, "text").starts_with("/goal");
}

// Without a stop kind, or with Cancelled, the user ended the turn and is invited to give another
// instruction. Other kinds mean the run was cut off, as by a time limit, so the text suggests
// going on or narrowing the request.
void continue_hint(TuiState& state, std::optional<remote::StopKind> stop) {
  if (!stop || *stop == remote::StopKind::Cancelled) {
    push_notice(
        state,
        "다른 지시를 입력하면 진행된 작업을 이어서 계속합니다 · 그대로 이어 가려면 /continue",
        kNoticePlain);
  } else {
    push_notice(
        state,
        "그대로 이어 가려면 /continue · 고쳐 말하거나 범위를 좁혀 보내도 여기까지 한 작업을 "
        "이어받습니다",
        kNoticePlain);
  }
}

// position is the action's index in the answer. Together with the turn's id it is handed to the
// card builder, so that the same action gives the same card again and another turn's action a
// different one.
void pick_card_action(TuiState& state, const TurnEntry& entry, const Value& action,
                      const std::string& kind, uint64_t position) {
  const Value card_json =
      kind == "project_pick"
          ? orvo::chat::project_pick_card(action, static_cast<int64_t>(entry.id), position)
          : orvo::chat::upload_consent_card(action, entry.id, position);
  // The card builders give negative ids so that they never meet an ask's id;
  // their bits are kept, so that two pick cards never share one.
  const auto id = orvo::chat::json_i64(card_json.find("id"));
  Card card = new_card(true, id ? static_cast<uint64_t>(*id) : 0, card_json);
  if (!queue_pick_card(state, std::move(card))) return;
  // answer_card is told an option but not a card, so the automatic choice is made only when this
  // card is the sole one; with others waiting it could answer the wrong one.
  if (state.cards.size() != 1) return;
  // "auto" is the index of the option to take. A negative index is refused, and the card then
  // waits for the user.
  if (const auto pick = non_negative(card_json.find("auto")))
    answer_card(state, gate::Chosen{static_cast<size_t>(*pick)});
}

}  // namespace

void on_turn_started(TuiState& state, const ev::TurnStarted& e) {
  state.conversation_id = e.conversation_id;
  // The conversation is remembered per namespace and folder, for example under
  // "100@/home/kim/app", and saved at once. Without an open namespace there is no key, so nothing
  // is written.
  if (state.namespace_id) {
    state.memo.conv[orvo::chat::conv_memo_key(static_cast<int64_t>(*state.namespace_id),
                                              runner_folder(state))] =
        static_cast<int64_t>(e.conversation_id);
    orvo::chat::save_memo(state.memo);
  }
  if (TurnEntry* turn = find_active_turn(state.transcript)) {
    turn->id = e.turn_id;
    turn->state = "running";
  }
}

void on_run_progress(TuiState& state, const ev::RunProgress& e, Instant now) {
  TurnEntry* turn = find_active_turn(state.transcript);
  if (!turn) return;
  const Value* done = e.progress.find("done");
  // Only a boolean true ends the live record. Progress that comes after it finds none and starts
  // from an empty one, so old text does not show through.
  if (done && done->is_bool() && done->as_bool()) {
    turn->progress.reset();
    return;
  }
  if (!turn->progress) turn->progress.emplace();
  gate::apply_progress(*turn->progress, e.progress, now);
}

// The order matters. The stop flag goes first, so that the screen is idle again; the hint is
// decided while queued_text is still there; cards are thinned out before the new answer's actions
// may add theirs.
void on_turn_finished(TuiState& state, ev::TurnFinished e) {
  state.turn_stop.reset();
  if (const Value* context = orvo::chat::json_at(e.turn, "/answer/context")) {
    if (auto usage = orvo::chat::context_usage(*context))
      state.context_usage = ContextUsage{usage->first, usage->second};
  }
  // Refers into e.turn, which this function owns, so it stays valid until the end.
  const Value& answer = member_or_null(e.turn, "answer");
  if (state.deferred_message) {
    std::string text = std::move(*state.deferred_message);
    state.deferred_message.reset();
    send_event(state.events_tx, ev::SubmitQueued{std::move(text)});
  }
  keep_scope_cards(state);
  const std::optional<remote::StopKind> stop = remote::job_stop_kind(e.state, answer);
  // Decided before the release below empties queued_text: with another turn about to follow, a
  // hint on how to go on would be out of place. A "failed" turn with no stop kind gets none
  // either.
  const bool hint = !state.queued_text && (e.state == "cancelled" || stop);
  // This posts events and starts nothing here, so the active turn takes its final state below
  // before a following turn is added.
  release_held_messages(state);

  if (TurnEntry* turn = find_active_turn(state.transcript)) {
    turn->progress.reset();
    turn->state = e.state;
    turn->answer = answer;
    turn->created_by = orvo::chat::json_str_field(e.turn, "created_by");
    turn->elapsed = e.elapsed;
    turn->expanded = state.details_open;
    handle_turn_actions(state, actions_entry(*turn));
  }
  if (is_goal_turn(e.turn)) spawn_goal_followup(state, non_negative(e.turn.find("id")).value_or(0));
  if (hint) continue_hint(state, stop);
  refresh_conversation_lists(state);
}

// The error becomes an answer of the same shape as a server's, with notes, origin and summary, so
// the turn can be shown like others. Without an active turn the error is still flashed and what
// waited is still released.
void on_turn_failed(TuiState& state, ev::TurnFailed e, Instant now) {
  state.turn_stop.reset();
  if (TurnEntry* turn = find_active_turn(state.transcript)) {
    Object answer;
    answer.put("notes", Array{Value(e.error)});
    answer.put("origin", "error");
    answer.put("summary", "보내지 못했습니다.");
    turn->state = "failed";
    turn->answer = Value(std::move(answer));
  }
  flash(state, e.error, kNoticeError, now);
  // What waited for this turn goes on as after a finished turn; nothing the
  // user sent stays held for a turn that may never come.
  release_held_messages(state);
}

void on_follow_turn(TuiState& state, ev::FollowTurn e) {
  if (state.busy()) {
    // There is one slot, so a later turn replaces the one waiting. The text goes in with its ids,
    // and release_held_messages posts them together as a FollowTurn.
    state.queued_conversation = e.conversation_id;
    state.queued_turn = e.turn_id;
    state.queued_text = std::move(e.text);
    return;
  }
  // ExistingTurn names a turn the server already has, so it is followed under its own ids.
  start_turn(state, std::move(e.text), ExistingTurn{e.conversation_id, e.turn_id}, false);
}

void on_turn_created(TuiState& state, ev::TurnCreated e) {
  // Cleared here and in on_queue_send_failed, the two outcomes of a queue send, so that the next
  // message may be queued again.
  state.queue_send_pending = false;
  // The notice comes before on_follow_turn because the text is moved away there. Only the shown
  // copy is cleaned; the queued text keeps its characters as typed.
  if (state.busy())
    push_notice(state,
                "대기 중(지금 답이 끝나면 바로 시작합니다): " + remote::clean_display_text(e.text),
                kNoticePlain);
  on_follow_turn(state, ev::FollowTurn{std::move(e.text), e.conversation_id, e.turn_id});
}

void on_queue_send_failed(TuiState& state, ev::QueueSendFailed e) {
  state.queue_send_pending = false;
  push_notice(state, "보내지 못했습니다: " + e.error, kNoticeError);
  // An empty input simply takes the text back. Otherwise it goes on a new line after what the user
  // has typed since, and a second notice says so.
  if (input::empty(state.input)) {
    input::set_text(state.input, e.text);
    return;
  }
  input::set_text(state.input, input::text(state.input) + "\n" + e.text);
  push_notice(state, "보내지 못한 글을 입력 칸의 글 뒤에 붙였습니다.", kNoticePlain);
}

void on_turn_refreshed(TuiState& state, const ev::TurnRefreshed& e) {
  const uint64_t id = non_negative(e.turn.find("id")).value_or(0);
  // More than one entry may show the same turn. They are all updated, but the actions are handled
  // once, for the last of them, so a refresh does not start several polls.
  const TurnEntry* last = nullptr;
  for (TranscriptEntry& entry : state.transcript) {
    TurnEntry* turn = std::get_if<TurnEntry>(&entry);
    if (!turn || turn->id != id) continue;
    turn->answer = member_or_null(e.turn, "answer");
    turn->state = orvo::chat::json_str_field(e.turn, "state");
    last = turn;
  }
  if (last) handle_turn_actions(state, actions_entry(*last));
}

// The new status replaces the old one whole. The elapsed time is kept only if the event says it
// has one, so a missing time is not shown as 0 ms.
void on_run_status(TuiState& state, ev::RunStatus e) {
  state.run_states[e.run_id] =
      RunState{std::move(e.state), e.has_elapsed ? std::optional(e.elapsed_ms) : std::nullopt,
               std::move(e.error)};
}

void on_goal_followup(TuiState& state, ev::GoalFollowup e) {
  // A follow-up of a conversation that is no longer open is dropped; with no conversation open the
  // comparison fails too.
  if (state.conversation_id != e.conversation_id) return;
  if (auto* goal = std::get_if<ev::GoalState>(&e.result)) {
    // A null goal clears the one shown. Otherwise the line is made before the goal is moved into
    // the state, and a goal that yields no line is still stored.
    if (!goal->goal.is_null()) {
      if (auto line = remote::goal_line(goal->goal)) push_notice(state, *line, kNoticePlain);
      state.goal = std::move(goal->goal);
    } else {
      state.goal.reset();
    }
    return;
  }
  // Unlike a FollowTurn, a goal's next turn is not queued while another is followed; it is
  // dropped.
  if (state.busy()) return;
  auto& next = std::get<ev::NextTurn>(e.result);
  start_turn(state, std::move(next.text), ExistingTurn{e.conversation_id, next.turn_id}, false);
}

void handle_turn_actions(TuiState& state, const TurnEntry& entry) {
  const Value* actions = entry.answer->find("actions");
  if (!actions || !actions->is_array()) return;
  bool refresh = false;
  uint64_t position = 0;
  for (const Value& action : actions->as_array()) {
    const std::string kind = orvo::chat::json_str_field(action, "kind");
    const std::string status = orvo::chat::json_str_field(action, "status");
    // A choice belongs to the user who sent the turn, so others' turns in a shared conversation
    // give no card.
    if ((kind == "upload_consent" || kind == "project_pick") && status == "card" &&
        entry.created_by == state.user)
      pick_card_action(state, entry, action, kind, position);
    if (status == "working" || status == "direct") refresh = true;
    if (kind == "scope" || kind == "connect" || kind == "analyze" || kind == "register") {
      const auto run_id = non_negative(action.find("run_id"));
      // The run is entered as "running" before its watcher starts, so the same run seen in a later
      // refresh, or twice in one answer, is not watched again. A run_id that is no valid number is
      // passed over.
      if (run_id && !state.run_states.contains(*run_id)) {
        state.run_states[*run_id] = RunState{"running", std::nullopt, ""};
        spawn_run_status(state, *run_id);
      }
    }
    // Counts actions of other kinds too, so that the position stays the action's index in the
    // answer.
    ++position;
  }
  // One poll serves the turn however many of its actions are still under way, and it needs an open
  // conversation to ask about.
  if (refresh && state.conversation_id) spawn_turn_refresh(state, *state.conversation_id, entry.id);
}

// The event is moved from only in a branch that handles it. The last branch returns false and
// leaves it whole, so that another handler can still take it.
bool handle_turn_event(TuiState& state, UiEvent& event) {
  return std::visit(
      [&](auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ev::TurnStarted>) {
          on_turn_started(state, e);
        } else if constexpr (std::is_same_v<E, ev::TitleChanged>) {
          state.conversation_title = std::move(e.title);
        } else if constexpr (std::is_same_v<E, ev::RunProgress>) {
          on_run_progress(state, e);
        } else if constexpr (std::is_same_v<E, ev::StepUpdate>) {
          if (TurnEntry* turn = find_active_turn(state.transcript)) {
            // A step shows that the run has left the queue, so the reason for waiting goes away.
            turn->wait_reason.reset();
            turn->steps.push_back(std::move(e.step));
          }
        } else if constexpr (std::is_same_v<E, ev::ModelText>) {
          if (TurnEntry* turn = find_active_turn(state.transcript))
            turn->steps.push_back(Step{"said", std::move(e.text)});
        } else if constexpr (std::is_same_v<E, ev::QueueWait>) {
          if (TurnEntry* turn = find_active_turn(state.transcript))
            turn->wait_reason = std::move(e.reason);
        } else if constexpr (std::is_same_v<E, ev::CancelSent>) {
          if (TurnEntry* turn = find_active_turn(state.transcript)) turn->cancel_requested = true;
        } else if constexpr (std::is_same_v<E, ev::ContextUsage>) {
          state.context_usage = ContextUsage{e.used, e.window};
        } else if constexpr (std::is_same_v<E, ev::TurnFinished>) {
          on_turn_finished(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::TurnFailed>) {
          on_turn_failed(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::SubmitQueued>) {
          submit_message(state, std::move(e.text));
        } else if constexpr (std::is_same_v<E, ev::FollowTurn>) {
          on_follow_turn(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::TurnCreated>) {
          on_turn_created(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::QueueSendFailed>) {
          on_queue_send_failed(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::ModelEntryFetched>) {
          on_model_entry_fetched(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::TurnRefreshed>) {
          on_turn_refreshed(state, e);
        } else if constexpr (std::is_same_v<E, ev::RunStatus>) {
          on_run_status(state, std::move(e));
        } else if constexpr (std::is_same_v<E, ev::GoalFollowup>) {
          on_goal_followup(state, std::move(e));
        } else {
          return false;
        }
        return true;
      },
      event);
}

}  // namespace tui
