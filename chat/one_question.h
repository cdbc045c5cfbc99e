// The non-interactive question of `orvo -p "..."`: one message sent and
// followed to its end, progress on standard error.
//   exit code 0: the turn ended "done"; 1: it did not, or the agent asked
//   for a project to be picked; 2: it was stopped. A failed send is the
//   error, or with --format json the line {"type": "error", "message": ...}
//   on standard output and code 1.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "chat/state.h"

namespace orvo::chat {

Result<uint32_t> answer_one_question(ChatState& state, const std::string& text);

}  // namespace orvo::chat
