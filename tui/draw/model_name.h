// The display name of a model id, for the drawing code: a function object
// holding its own copy of the screen's model list, so it can outlive a
// change of the list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "tui/state/tui_state.h"

namespace tui::draw {

struct ModelNameOf {
  std::vector<remote::json::Value> models;
  std::string operator()(std::string_view id) const;
};

ModelNameOf model_name_of(const TuiState& state);

}  // namespace tui::draw
