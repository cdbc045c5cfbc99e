// What the frame drawer hands the transcript view for one frame: the theme,
// the background runs, the spinner frame to show, the signed-in user, a
// model id's display label, the columns of the transcript (the drawer keeps
// them between 10 and 104), the id of the transcript's last turn, and the
// time the frame is drawn at (live progress counts seconds from it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tui/state/instant.h"
#include "tui/state/run_state.h"
#include "tui/theme.h"

namespace tui::view {

using ModelLabel = std::function<std::string(std::string_view model_id)>;

struct ViewContext {
  const Theme& theme;
  const RunStates& run_states;
  std::string_view spinner;
  std::string_view user;
  ModelLabel model_label;
  size_t width = 0;
  uint64_t last_turn_id = 0;
  Instant now{};
};

}  // namespace tui::view
