/*
 * Reads facts about the attached runner from the screen state, giving none while the runner or its
 * state is absent.
 */
#include "tui/runner_facts.h"

#include "runner/connect/link.h"
#include "runner/exec/state.h"

namespace tui {

std::optional<std::string> runner_folder(const TuiState& state) {
  // vm hides only the folder; runner_mode still answers then.
  if (!state.runner || state.vm || !state.runner->state) return std::nullopt;
  return state.runner->state->paths.folder;
}

std::optional<remote::Mode> runner_mode(const TuiState& state) {
  if (!state.runner || !state.runner->state) return std::nullopt;
  return orvo::exec::current_mode(*state.runner->state);
}

}  // namespace tui
