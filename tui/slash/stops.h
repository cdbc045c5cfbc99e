// How the newest turn of the transcript stopped, for /continue and the
// prompt's placeholder.
//   last_stop_reason: the stop kind of the newest turn entry (0 stopped by
//     the user, 1 time limit, 2 cut off), 255 when it did not stop or the
//     transcript has no turn.
//   last_stopped_steps: for a newest turn that was cancelled or stopped for
//     a known reason, the steps it had done ("/stopped/steps", 0 when not
//     given); none otherwise.
#pragma once

#include <cstdint>
#include <optional>

#include "tui/state/tui_state.h"

namespace tui {

uint8_t last_stop_reason(const TuiState& state);
std::optional<uint64_t> last_stopped_steps(const TuiState& state);

}  // namespace tui
