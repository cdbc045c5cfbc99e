// The files this conversation generated, gathered from the transcript: per
// turn its answer's "files" (id, name, size) and its handovers to the model
// view (id -view, "인수인계-지도-{view}.md", size 0); then the whole list
// reversed, newest turn first. Nothing is dropped as a duplicate.
//   collect_handover_files: the handover files of one "blocks" array, in
//     order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tui/state/tui_state.h"

namespace tui {

struct GeneratedFile {
  int64_t id = 0;
  std::string name;
  int64_t size = 0;
  bool operator==(const GeneratedFile&) const = default;
};

std::vector<GeneratedFile> generated_files(const TuiState& state);
std::vector<GeneratedFile> collect_handover_files(const remote::json::Array& blocks);

}  // namespace tui
