/*
 * Picks one of three fixed prompt sets from the project's knowledge counts, testing for missing
 * status first, then an empty graph, then tables.
 */
#include "tui/draw/example_prompts.h"

#include "tui/draw/knowledge.h"

namespace tui::draw {

namespace {

using remote::json::Value;

constexpr std::array<std::string_view, 3> kGeneral{"이 저장소의 구조를 설명해줘",
                                                   "이 함수를 바꾸면 영향 받는 곳을 찾아줘",
                                                   "이 저장소의 개발 가이드를 만들어줘"};
constexpr std::array<std::string_view, 3> kTables{"화면이 쓰는 테이블을 찾아줘",
                                                  "테이블을 바꾸면 영향 받는 API 를 보여줘",
                                                  "이 저장소의 개발 가이드를 만들어줘"};
constexpr std::array<std::string_view, 3> kStarter{
    "이 폴더의 저장소를 등록하고 분석해줘", "지금 연결된 것과 분석 상태를 보여줘", "DB 연결해줘"};

}  // namespace

std::array<std::string_view, 3> example_prompts(const TuiState& state) {
  if (!state.namespace_counts || state.namespace_counts->is_null()) return kGeneral;
  // A total that cannot be read counts as 0, so a status without a graph gives the starter set.
  if (graph_node_total(*state.namespace_counts).value_or(0) == 0) return kStarter;
  const Value* graph = state.namespace_counts->find("graph");
  // A nonzero total means graph and nodes were found, so both pointers can be followed; table may
  // still be absent, as in {"service": 5}.
  return knowledge_count(graph->find("nodes")->find("table")) > 0 ? kTables : kGeneral;
}

}  // namespace tui::draw
