// The line chat's card for an approval ask: what would really run (the
// command, the file, the edit or the message as the runner received it,
// not the model's description), the warnings, the default (No for a
// dangerous or system-changing command and for mail and messages), and the
// choice: allow once, allow and remember (when offered), reject, or another
// instruction, which is kept for the next message and rejects this ask.
// True when settled; false when the answer could not be delivered.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json/json.h"
#include "chat/state.h"

namespace orvo::chat {

Result<bool> approval_card(ChatState& state, const remote::json::Value& ask);

// The subject line's text: each line with tabs shown as "⇥" and trailing
// blanks as "␣", lines joined by "⏎", a line feed and 12 blanks.
std::string visible_command_text(std::string_view cmd);

}  // namespace orvo::chat
