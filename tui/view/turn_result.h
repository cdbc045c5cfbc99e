// How a turn ended, below its steps and text, from its state and result:
//   refused approvals counted; a turn merged into another (its summary);
//   a stopped turn (the stop line, its notes, the answer it was writing
//     unless the transcript already shows it, files and changes);
//   a turn without a result ("중지했습니다." or the request to try again);
//   a finished turn's blocks in a fixed order: summary, assumptions,
//     cautions, content blocks, notices, evidence, the model line with the
//     run time, files, changes, notes (those not already a notice),
//     details (collapsed to a count, Ctrl+O expands), action cards, and the
//     follow-ups of the transcript's last turn (nine at most, numbered).
// The entry's state must be final; live turns show their progress instead.
#pragma once

#include "tui/state/turn.h"
#include "tui/view/context.h"
#include "tui/view/lines.h"

namespace tui::view {

void render_turn_result(Lines& lines, const TurnEntry& turn, const ViewContext& ctx);

// The form in which a partial answer is compared with the model's text:
// "**" removed, then every "*", "-", "`" and "|", then the words joined by
// single blanks.
std::string comparison_form(std::string_view text);

}  // namespace tui::view
