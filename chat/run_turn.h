// Running a created turn to its end in the line chat and with -p: the
// follow with the run printer, the answer (rendered, or the JSON "result"
// line), the project-pick hint, the context left, a follow-up turn that a
// scope answer started, and for a goal the next goal turns until the goal
// is no longer active.
//
//   bool stopped = ORVO_TRY(chat::follow_goal(state, conversation, turn));
//
// Both give whether the user or a card stopped the turn.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "chat/state.h"

namespace orvo::chat {

Result<bool> run_turn(ChatState& state, int64_t conversation, int64_t turn);
Result<bool> follow_goal(ChatState& state, int64_t conversation, int64_t turn);

}  // namespace orvo::chat
