// What the screen reads of the in-process local runner.
//   runner_folder: the runner's work folder, when a runner is attached and
//     the work does not run in the server's virtual environment.
//   runner_mode: the runner's execution mode, read under the runner state's
//     lock, which is let go at once (job threads change the mode under it).
//     None without a runner.
#pragma once

#include <optional>
#include <string>

#include "remote/wire/mode.h"
#include "tui/state/tui_state.h"

namespace tui {

std::optional<std::string> runner_folder(const TuiState& state);
std::optional<remote::Mode> runner_mode(const TuiState& state);

}  // namespace tui
