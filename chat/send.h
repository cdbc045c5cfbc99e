// Sending one message of the line chat (and the one of -p): the model (the
// server's default when none is chosen), the consent for a model at an
// outside provider (asked once per model and work environment, remembered
// in the memo), the new turn, the conversation remembered, then the turn
// and its goal turns followed to their end.
//
//   bool stopped = ORVO_TRY(chat::send_message(state, "테스트를 고쳐 줘"));
#pragma once

#include <string_view>

#include "base/error.h"
#include "chat/state.h"

namespace orvo::chat {

Result<bool> send_message(ChatState& state, std::string_view text);

}  // namespace orvo::chat
