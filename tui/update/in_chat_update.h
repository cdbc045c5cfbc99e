// Installing a newer release without leaving the conversation.
//   is_idle: nothing that an install could cut short: no followed turn, no
//     waiting card, no overlay, an empty input, no background run running
//     and no command of the local runner running.
//   install_pending_update: clears the pending flag; with a release kept,
//     shows the install notice and "다운로드 중: {file} ({size} 바이트)" and
//     starts the install on a worker, which answers with UpdateInstalled.
#pragma once

#include "tui/state/tui_state.h"

namespace tui {

bool is_idle(const TuiState& state);
void install_pending_update(TuiState& state);

}  // namespace tui
