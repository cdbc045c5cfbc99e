// The requests the full screen starts with: opening the project (a
// remembered or given choice, else the repository's match, the default
// project or the picker) and reading the model list, on workers that
// answer through the screen's channel (tui/work/project_workers.h).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tui/state/tui_state.h"

namespace tui {

struct FirstRequests {
  std::optional<std::string> project_choice;
  std::optional<std::string> work_folder;
  bool choice_from_memo = false;  // no --project
  bool continue_last = false;     // -c without another resume choice
  bool local = false;             // a runner link and no --vm
  bool want_default_model = false;
};

void start_first_requests(TuiState& state, const FirstRequests& requests);

}  // namespace tui
