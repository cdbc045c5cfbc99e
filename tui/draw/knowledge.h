// What the screen says about the open project's knowledge base, read from
// the status the server reported (`namespace_counts`, none until it came).
//   knowledge_count: a count in the status: an integer within the signed
//     64-bit range as it is (negative ones too); a missing member, another
//     kind of value, a fraction or a larger integer count 0.
//   graph_node_total: the integer members of "/graph/nodes" added up (none
//     when that is no object or has no members).
//   knowledge_summary: two lines, the second possibly empty: the screens,
//     API endpoints and tables the analysis found (and the questions still
//     open) with when the last analysis ended; without graph nodes, the
//     documents held, or that an analysis found nothing, or that none ran.
//     Nothing before the status has arrived.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json/json.h"
#include "tui/state/tui_state.h"

namespace tui::draw {

struct KnowledgeSummary {
  std::string first;
  std::string second;
  bool operator==(const KnowledgeSummary&) const = default;
};

int64_t knowledge_count(const remote::json::Value* value);
std::optional<int64_t> graph_node_total(const remote::json::Value& status);
std::optional<KnowledgeSummary> knowledge_summary(const TuiState& state);

}  // namespace tui::draw
