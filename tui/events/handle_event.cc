/*
 * Offers the event to the turn, project and notice handlers in that order, stopping at the first
 * that takes it.
 */
#include "tui/events/handle_event.h"

#include "tui/events/notice_events.h"
#include "tui/events/project_events.h"
#include "tui/events/turn_events.h"

namespace tui {

void handle_event(TuiState& state, UiEvent event) {
  if (handle_turn_event(state, event)) return;
  if (handle_project_event(state, event)) return;
  handle_notice_card_event(state, event);
}

}  // namespace tui
