// The workers that keep asking the server for a while.
//   action_poll_worker (the turn refresh poll): at most 6 reads of the
//     conversation, 0.6 s before the first and 1.5 s before each later one;
//     each time the turn shows up it is posted as TurnRefreshed, and the
//     poll goes on only while one of its actions is "working" or "direct".
//     A failed read ends the poll silently.
//   run_status_worker: GET "/api/runs/{id}" every 3 s while the run is
//     "running" (or has no state), each answer posted as RunStatus. A failed
//     read is tried again 3 s later, at most 3 times in a row; then the run
//     is recorded as "unknown" with the error, so that it no longer counts
//     as work in progress.
//   goal_followup_worker: waits for the goal's next turn or its end and
//     posts GoalFollowup, or the notice "목표 상태를 읽지 못했습니다: {}".
// Every poller stops once the screen has gone. Waits go through the pacing,
// which tests replace.
#pragma once

#include <cstdint>
#include <memory>

#include "chat/pacing.h"
#include "tui/message/channel.h"
#include "tui/state/tui_state.h"

namespace tui {

inline constexpr int kActionPolls = 6;
inline constexpr int kRunStatusRetries = 3;

struct PollJob {
  EventSender tx;
  std::shared_ptr<orvo::client::Client> client;
  uint64_t namespace_id = 0;
  uint64_t conversation_id = 0;
  uint64_t turn_id = 0;
  orvo::chat::Pacing pacing;
};

void action_poll_worker(PollJob job);
void run_status_worker(EventSender tx, std::shared_ptr<orvo::client::Client> client,
                       uint64_t run_id, orvo::chat::Pacing pacing = {});
void goal_followup_worker(PollJob job);

// On the screen thread; the first two do nothing without a namespace, the
// goal follow-up also nothing without a shown conversation.
void spawn_turn_refresh(TuiState& state, uint64_t conversation_id, uint64_t turn_id);
void spawn_goal_followup(TuiState& state, uint64_t turn_id);
void spawn_run_status(TuiState& state, uint64_t run_id);

}  // namespace tui
