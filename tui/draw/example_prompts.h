// The three sample requests the start screen offers (and the prompt's
// follow-up keys while the conversation is still empty), chosen by what the
// project's knowledge base holds (`namespace_counts`): before its status has
// arrived, or when its graph has nodes but no tables, general requests
// about the repository; when it has tables, requests about tables; when the
// graph is empty, requests to register and analyse the repository first.
#pragma once

#include <array>
#include <string_view>

#include "tui/state/tui_state.h"

namespace tui::draw {

std::array<std::string_view, 3> example_prompts(const TuiState& state);

}  // namespace tui::draw
