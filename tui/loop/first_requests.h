// The requests the full screen starts with: opening the project (a
// remembered or given choice, else the repository's match, the default
// project or the picker) and reading the model list.
// Those workers are not in this build yet: start_first_requests then says
// so in the transcript as an error, and the screen runs without a project.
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

inline constexpr std::string_view kProjectWorkersMissing =
    "프로젝트를 여는 작업과 모델 목록은 아직 이 빌드에 들어 있지 않습니다";

void start_first_requests(TuiState& state, const FirstRequests& requests);

}  // namespace tui
