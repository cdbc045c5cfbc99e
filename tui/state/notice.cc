/*
 * Writes a message into the state, either as a lasting transcript entry or into the single
 * transient slot.
 */
#include "tui/state/notice.h"

namespace tui {

void push_notice(TuiState& state, std::string text, uint8_t level) {
  state.transcript.emplace_back(NoticeEntry{std::move(text), level});
  // `scroll` counts rows from the bottom.
  state.scroll = 0;
}

void flash(TuiState& state, std::string text, uint8_t level, Instant now) {
  state.notice = std::move(text);
  state.notice_at = now;
  state.notice_level = level;
}

}  // namespace tui
