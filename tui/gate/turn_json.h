// A turn as the transcript holds it, read from the server's JSON, and the
// live progress of a running turn, filled from the run stream's objects.
//   turn_entry_from_json: id ("id" in the signed 64-bit range, else 0), the
//     goal's progress text of "options" or else "text", "created_by",
//     "state" and a copy of "answer"; everything else empty.
//   apply_progress: one progress object: a new "step" starts a fresh record;
//     a new "phase" restarts the phase clock ("at" ms ago); "text" appends,
//     or replaces with "op" "reset"; "think" counts characters; "call" names
//     the tool call; "end" true marks the step ended.
#pragma once

#include "base/json/json.h"
#include "tui/state/instant.h"
#include "tui/state/turn.h"

namespace tui::gate {

TurnEntry turn_entry_from_json(const remote::json::Value& turn);
void apply_progress(LiveProgress& progress, const remote::json::Value& object,
                    Instant now = Clock::now());

}  // namespace tui::gate
