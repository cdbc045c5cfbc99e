// The screen's release query: run on a worker and handed to the screen as
// ReleaseChecked, `manual` when the user asked with /update.
//   release_checked(check, manual)  a newer release, NoNewerRelease for an
//       up-to-date program, else a text: the no-file text or the error's
//   start_release_check(state, manual)  the time of the check becomes now
//       and the query runs on a worker thread
#pragma once

#include "base/error.h"
#include "tui/message/ui_event.h"
#include "tui/state/tui_state.h"
#include "update/fetch_release.h"

namespace tui {

ev::ReleaseChecked release_checked(Result<orvo::update::ReleaseCheck> check, bool manual);
void start_release_check(TuiState& state, bool manual, Instant now = Clock::now());

}  // namespace tui
