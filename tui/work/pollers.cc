/*
 * Follows work that goes on at the server and posts its progress to the screen. The spawn
 * functions copy the sender, client and ids out of the screen state and start one worker each. The
 * turn and run workers ask repeatedly, with pauses from a Pacing object, and stop when the work is
 * over, when a send fails or when reading fails for good. The goal worker leaves the waiting to
 * await_goal_followup and posts a single event at the end.
 */
#include "tui/work/pollers.h"

#include <atomic>

#include "base/utf8.h"
#include "chat/goal_wait.h"
#include "chat/json_read.h"
#include "tui/loop/panic.h"
#include "tui/message/error_text.h"
#include "tui/view/fmt.h"
#include "tui/work/no_server.h"

namespace tui {

using remote::json::Value;
using std::chrono::milliseconds;

namespace {

// Folds a failed request and a bad status into one error, so the pollers have a single failure
// case to handle.
Result<Value> get_checked(const orvo::client::Client& c, const std::string& path) {
  auto reply = orvo::client::get_json(c, path);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return orvo::client::check_status(std::move(*reply));
}

// One action in "working" or "direct" is enough. A turn without an actions array counts as
// finished, which ends the polling.
bool still_working(const Value& turn) {
  const Value* actions = orvo::chat::json_at(turn, "/answer/actions");
  if (!actions || !actions->is_array()) return false;
  for (const Value& a : actions->as_array()) {
    const std::string status = orvo::chat::json_str_field(a, "status");
    if (status == "working" || status == "direct") return true;
  }
  return false;
}

// The result points into conversation and must not outlive it.
const Value* find_turn(const Value& conversation, uint64_t turn_id) {
  for (const Value& turn : orvo::chat::json_array_field(conversation, "turns")) {
    const auto id = orvo::chat::json_i64(turn.find("id"));
    // The sign is tested before the cast, because -1 would turn into the largest uint64_t and
    // could match a wrong id.
    if (id && *id >= 0 && static_cast<uint64_t>(*id) == turn_id) return &turn;
  }
  return nullptr;
}

ev::RunStatus run_status_of(const Value& answer, uint64_t run_id) {
  ev::RunStatus status;
  status.run_id = run_id;
  const Value* run = answer.find("run");
  // Without a "run" object only the run id is filled in; run_status_worker treats an empty state
  // as still running and asks again.
  if (!run) return status;
  status.state = orvo::chat::json_str_field(*run, "state");
  if (auto ms = orvo::chat::json_i64(orvo::chat::json_at(*run, "/summary/elapsed_ms"))) {
    // The flag tells a run at 0 ms from one whose time is not known.
    status.has_elapsed = true;
    status.elapsed_ms = *ms;
  }
  const Value* error = orvo::chat::json_at(*run, "/summary/error");
  if (error && error->is_string())
    status.error = std::string(utf8::first_chars(error->as_string(), 200));
  return status;
}

}  // namespace

// Polls a turn for a bounded number of rounds, first after 600 ms and then every 1500 ms: three
// rounds would pause 600 + 1500 + 1500 = 3600 ms. A failed read ends it without a notice.
void action_poll_worker(PollJob job) {
  const std::string path =
      view::fmt("/api/namespaces/{}/conversations/{}", job.namespace_id, job.conversation_id);
  for (int poll = 0; poll < kActionPolls; ++poll) {
    job.pacing.pause(milliseconds(poll == 0 ? 600 : 1500));
    auto conversation = get_checked(*job.client, path);
    if (!conversation) return;
    const Value* turn = find_turn(*conversation, job.turn_id);
    // A turn not yet in the conversation uses up a round but does not end the polling.
    if (!turn) continue;
    // The turn is sent before the check below, so its finished form reaches the screen too.
    if (!job.tx.send(ev::TurnRefreshed{*turn})) return;
    if (!still_working(*turn)) return;
  }
}

// Asks at once, then every 3 seconds without an upper limit on rounds, until the run leaves the
// running state, the screen is gone or too many reads fail in a row.
void run_status_worker(EventSender tx, std::shared_ptr<orvo::client::Client> client,
                       uint64_t run_id, orvo::chat::Pacing pacing) {
  const std::string path = view::fmt("/api/runs/{}", run_id);
  int failures = 0;
  for (;;) {
    auto answer = get_checked(*client, path);
    if (!answer) {
      // Counts consecutive failures: with a limit of 2, the third in a row gives up and reports
      // the state as "unknown".
      if (++failures > kRunStatusRetries) {
        ev::RunStatus lost;
        lost.run_id = run_id;
        lost.state = "unknown";
        lost.error = std::string(
            utf8::first_chars("진행 상태를 읽지 못했습니다: " + error_text(answer.error()), 200));
        tx.send(std::move(lost));
        return;
      }
    } else {
      // One good answer clears the count, so scattered failures never add up.
      failures = 0;
      ev::RunStatus status = run_status_of(*answer, run_id);
      // Worked out before the send, which moves status away. The send comes first in the condition
      // below, so the final status is posted before the loop ends.
      const bool running = status.state.empty() || status.state == "running";
      if (!tx.send(std::move(status)) || !running) return;
    }
    pacing.pause(milliseconds(3000));
  }
}

void goal_followup_worker(PollJob job) {
  std::atomic<bool> stop{false};
  auto wait = orvo::chat::await_goal_followup(*job.client, job.namespace_id,
                                              static_cast<int64_t>(job.conversation_id),
                                              static_cast<int64_t>(job.turn_id), stop, job.pacing);
  if (!wait) {
    send_event(job.tx, ev::Notice{"목표 상태를 읽지 못했습니다: " + error_text(wait.error()),
                                  kNoticeError});
    return;
  }
  ev::GoalFollowup followup;
  followup.conversation_id = job.conversation_id;
  if (const auto* next = std::get_if<orvo::chat::NextGoalTurn>(&*wait)) {
    // An id of zero or less becomes 0 instead of wrapping to a huge unsigned number: 42 stays 42,
    // -1 gives 0.
    followup.result = ev::NextTurn{next->turn_id > 0 ? static_cast<uint64_t>(next->turn_id) : 0,
                                   next->text.value_or("")};
  } else {
    // The wait has two outcomes, so whatever is not a next turn must be the end of the goal;
    // std::get would throw otherwise.
    const auto& ended = std::get<orvo::chat::GoalEnded>(*wait);
    followup.result = ev::GoalState{ended.goal.value_or(Value())};
  }
  send_event(job.tx, std::move(followup));
}

void spawn_turn_refresh(TuiState& state, uint64_t conversation_id, uint64_t turn_id) {
  if (!state.namespace_id || !state.client) return;
  PollJob job{state.events_tx, state.client, *state.namespace_id, conversation_id, turn_id, {}};
  // The closure holds its own copy of job, so moving from it on the worker leaves the tx used for
  // the refusal untouched. It is mutable because that move changes the captured copy.
  spawn_worker([job]() mutable { action_poll_worker(std::move(job)); }, notice_refusal(job.tx));
}

void spawn_goal_followup(TuiState& state, uint64_t turn_id) {
  // The conversation is the one open at the time of the call; its id is copied into the job, so
  // switching later does not redirect the wait.
  if (!state.namespace_id || !state.conversation_id || !state.client) return;
  PollJob job{state.events_tx,        state.client, *state.namespace_id,
              *state.conversation_id, turn_id,      {}};
  spawn_worker([job]() mutable { goal_followup_worker(std::move(job)); }, notice_refusal(job.tx));
}

void spawn_run_status(TuiState& state, uint64_t run_id) {
  // No namespace is needed here, since the request path is built from the run id alone.
  if (!state.client) return;
  const EventSender& tx = state.events_tx;
  spawn_worker([tx, client = state.client, run_id] { run_status_worker(tx, client, run_id); },
               notice_refusal(tx));
}

}  // namespace tui
