// How the screen applies notices, text blocks, lines and the end of the
// local runner, execution-mode changes, release checks and installs, and
// the outcome of /undo and /redo.
//   Notice: a transcript notice. TextBlock: a block of lines, scrolled into
//     view.
//   RunnerLine: "서버에 닿지 않습니다..." marks the server unreachable and
//     "서버에 다시 닿았습니다..." clears it; while a turn is followed the
//     line is a local step of it, otherwise a notice "[로컬] {}".
//   RunnerStopped: the runner is lost, with a notice on what to do.
//   ModeChanged: the new mode's label, or why it could not change; a switch
//     to auto that took effect adds the warning about commands run without
//     asking (shown only once the runner runs in that mode).
//   ReleaseChecked: a newer release is kept; an automatic check announces a
//     version once; /update installs at once when the screen is idle and
//     otherwise when it becomes idle, but never while an install is in
//     flight; errors and "up to date" are only told after /update.
//   UpdateInstalled: the failure, or the restart notice, the installed mark
//     (the program then starts the new version) and the end of the screen.
//   UndoDone: the error, or the message, the undone text back into an empty
//     input and the shown conversation read again.
// handle_notice_card_event applies these and the card events
// (tui/events/card_events.h); it answers false for every other event.
#pragma once

#include "tui/message/ui_event.h"
#include "tui/state/tui_state.h"

namespace tui {

void on_runner_line(TuiState& state, ev::RunnerLine e);
void on_runner_stopped(TuiState& state, ev::RunnerStopped e);
void on_mode_changed(TuiState& state, const ev::ModeChanged& e, Instant now = Clock::now());
void on_release_checked(TuiState& state, ev::ReleaseChecked e, Instant now = Clock::now());
void on_update_installed(TuiState& state, const ev::UpdateInstalled& e);
void on_undo_done(TuiState& state, ev::UndoDone e, Instant now = Clock::now());

bool handle_notice_card_event(TuiState& state, UiEvent& event);

}  // namespace tui
