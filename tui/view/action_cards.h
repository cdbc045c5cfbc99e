// The "actions" of a finished turn's result as short lines: what the agent
// did or proposes outside the conversation (a guide, a card to answer on
// the web or in the app, open questions, a repository analysis, a document
// import), each explained in one line, and for an action that started a
// background run, a progress line that follows that run's state in the
// view context's run table (running with the spinner, completed with its
// seconds, stopped, or failed with its error). An action line equal to the
// turn's summary or to an earlier action's line is not shown again.
#pragma once

#include "tui/state/turn.h"
#include "tui/view/context.h"
#include "tui/view/lines.h"

namespace tui::view {

void render_action_cards(Lines& lines, const TurnEntry& turn, const ViewContext& ctx);

}  // namespace tui::view
