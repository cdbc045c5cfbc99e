// Reading a conversation of the open namespace again on a worker; the
// worker answers with ConversationOpened, or the notice
// "대화를 열지 못했습니다: {}". Without a namespace nothing happens.
#pragma once

#include <cstdint>

#include "tui/state/tui_state.h"

namespace tui {

void spawn_open_conversation(TuiState& state, uint64_t conversation_id);

}  // namespace tui
