// The screen loop's one entry for every message taken from the channel: on
// the screen thread, with the screen state. It never blocks; what needs the
// server goes to a worker that answers with another event.
//   turn and run events: tui/events/turn_events.h
//   project, conversation and model events: tui/events/project_events.h
//   notices, cards, the runner, modes, updates and undo:
//     tui/events/notice_events.h and tui/events/card_events.h
#pragma once

#include "tui/message/ui_event.h"
#include "tui/state/tui_state.h"

namespace tui {

void handle_event(TuiState& state, UiEvent event);

}  // namespace tui
