// How the screen applies the events of a turn and its run.
//   TurnStarted: the conversation is the turn's (remembered for this place);
//     the active turn gets its id and runs.
//   RunProgress, StepUpdate, ModelText, QueueWait, CancelSent: the live
//     parts of the active turn; dropped when no turn is active.
//   TurnFinished: the screen is idle again; a deferred message is sent and
//     a queued turn followed next; only scope cards stay; the active turn
//     takes its final state and answer, and its actions are handled; a goal
//     turn waits for its follow-up; a stopped turn shows how to go on; the
//     lists are read again.
//   TurnFailed: the active turn fails with the error as its answer; the
//     deferred message and the queued turn are released as after a finished
//     turn.
//   FollowTurn, TurnCreated: follow that turn, or queue it while busy.
//   QueueSendFailed: the text goes back to the input, nothing is lost.
//   TurnRefreshed: every entry of that turn takes the new answer and state.
//   RunStatus: the last status of a background run.
//   GoalFollowup: the goal's next turn is followed, or its state shown.
// handle_turn_actions: an answer's actions become pick cards (the user's own
// turns only), background runs to watch and a refresh poll.
#pragma once

#include "tui/message/ui_event.h"
#include "tui/state/tui_state.h"

namespace tui {

void on_turn_started(TuiState& state, const ev::TurnStarted& e);
void on_run_progress(TuiState& state, const ev::RunProgress& e, Instant now = Clock::now());
void on_turn_finished(TuiState& state, ev::TurnFinished e);
void on_turn_failed(TuiState& state, ev::TurnFailed e, Instant now = Clock::now());
void on_follow_turn(TuiState& state, ev::FollowTurn e);
void on_turn_created(TuiState& state, ev::TurnCreated e);
void on_queue_send_failed(TuiState& state, ev::QueueSendFailed e);
void on_turn_refreshed(TuiState& state, const ev::TurnRefreshed& e);
void on_run_status(TuiState& state, ev::RunStatus e);
void on_goal_followup(TuiState& state, ev::GoalFollowup e);

void handle_turn_actions(TuiState& state, const TurnEntry& entry);

// Applies the events above and the plain ones of a turn (title, steps,
// model text, queue waits, cancels, context usage, SubmitQueued); false for
// any other event.
bool handle_turn_event(TuiState& state, UiEvent& event);

}  // namespace tui
