// The last known status of a background run that a turn's action started
// (a repository analysis, a database check, a document import), by run id.
// A run in state "running" counts as work in progress.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tui {

struct RunState {
  std::string state;
  std::optional<int64_t> elapsed_ms;
  std::string error;
  bool operator==(const RunState&) const = default;
};

using RunStates = std::map<uint64_t, RunState>;

}  // namespace tui
