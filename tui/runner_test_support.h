// A local runner for the screen's tests: a link whose state knows a work
// folder, a host name and an execution mode, and nothing more (it talks to
// no server and runs nothing).
#pragma once

#include <memory>
#include <string>

#include "remote/wire/mode.h"
#include "runner/connect/link.h"
#include "runner/exec/state.h"

namespace tui {

inline std::shared_ptr<orvo::connect::RunnerLink> test_runner(
    const std::string& folder, const std::string& host = "desk",
    remote::Mode mode = remote::Mode::Ask) {
  auto state = std::make_shared<orvo::exec::RunnerState>();
  state->paths.folder = folder;
  state->paths.folder_text = folder;
  state->info.host = host;
  state->info.folder = folder;
  *state->mode.lock() = mode;
  auto link = std::make_shared<orvo::connect::RunnerLink>();
  link->state = std::move(state);
  return link;
}

}  // namespace tui
