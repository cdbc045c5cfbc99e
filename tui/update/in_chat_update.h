// Installing a newer release without leaving the conversation. One install
// runs at a time, and while it runs the screen is busy for new work.
//   is_idle: nothing that an install could cut short: no install in flight,
//     no followed turn, no waiting card, no overlay, an empty input, no
//     background run running and no command of the local runner running.
//   install_pending_update: clears the pending flag; with an install in
//     flight only says so ("이미 업데이트를 설치하는 중입니다"); with a
//     release kept, shows the install notice and "다운로드 중: {file} ({size}
//     바이트)" and starts the install on a worker, which answers with
//     UpdateInstalled (the install is in flight until then).
#pragma once

#include "tui/state/tui_state.h"

namespace tui {

bool is_idle(const TuiState& state);
void install_pending_update(TuiState& state, Instant now = Clock::now());

inline constexpr const char* kInstallInFlightText = "이미 업데이트를 설치하는 중입니다";

}  // namespace tui
