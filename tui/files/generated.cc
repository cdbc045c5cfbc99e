/*
 * Walks the transcript once, oldest turn first, and turns each answer's file records and handover
 * blocks into one flat list, which is reversed at the end.
 */
#include "tui/files/generated.h"

#include <algorithm>

#include "tui/view/json_read.h"

namespace tui {
namespace {

using remote::json::Value;

// A content block that hands over to the model view: its view id.
std::optional<int64_t> handover_view(const Value& block) {
  const std::optional<int64_t> view = view::i64_member(block, "view_id");
  // A missing "handover" is an empty optional, which differs from 5, so such a block is rejected
  // as well. Requiring a view above 0 keeps the negated id strictly negative.
  if (view::str_member(block, "type") != "view" || view::i64_member(block, "handover") != 5 ||
      !view || *view <= 0) {
    return std::nullopt;
  }
  return view;
}

}  // namespace

std::vector<GeneratedFile> collect_handover_files(const remote::json::Array& blocks) {
  std::vector<GeneratedFile> out;
  for (const Value& block : blocks) {
    if (std::optional<int64_t> v = handover_view(block)) {
      out.push_back({-*v, "인수인계-지도-" + std::to_string(*v) + ".md", 0});
    }
  }
  return out;
}

std::vector<GeneratedFile> generated_files(const TuiState& state) {
  std::vector<GeneratedFile> out;
  for (const TranscriptEntry& entry : state.transcript) {
    const auto* turn = std::get_if<TurnEntry>(&entry);
    if (!turn) continue;
    for (const Value& f : view::array_member(*turn->answer, "files")) {
      out.push_back({view::i64_member(f, "id").value_or(0), view::str_member(f, "name"),
                     view::i64_member(f, "size").value_or(0)});
    }
    for (GeneratedFile& f : collect_handover_files(view::array_member(*turn->answer, "blocks")))
      out.push_back(std::move(f));
  }
  // Entries pushed as 1, 2, 3, -7 come out as -7, 3, 2, 1, so the order inside a turn flips too.
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace tui
