#include "tui/work/open_conversation.h"

#include "tui/state/turn.h"

namespace tui {

// The conversation reader is not part of this build yet: the screen says so
// instead of pretending the conversation was read.
void spawn_open_conversation(TuiState& state, uint64_t) {
  if (!state.namespace_id) return;
  send_event(state.events_tx,
             ev::Notice{"대화를 열지 못했습니다: 대화 읽기는 아직 이 빌드에 들어 있지 않습니다",
                        kNoticeError});
}

}  // namespace tui
