#include "tui/draw/example_prompts.h"

#include <cstdint>
#include <limits>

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

// An integer within the signed 64-bit range; anything else counts 0.
int64_t count_of(const Value* v) {
  if (!v) return 0;
  if (v->kind() == remote::json::Kind::Negative) return v->as_negative();
  if (v->kind() == remote::json::Kind::Unsigned &&
      v->as_unsigned() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return static_cast<int64_t>(v->as_unsigned());
  return 0;
}

}  // namespace

std::array<std::string_view, 3> example_prompts(const TuiState& state) {
  if (!state.namespace_counts || state.namespace_counts->is_null()) return kGeneral;
  const Value* graph = state.namespace_counts->find("graph");
  const Value* nodes = graph ? graph->find("nodes") : nullptr;
  if (!nodes || !nodes->is_object()) return kStarter;
  int64_t sum = 0;
  for (const remote::json::Member& m : nodes->as_object()) {
    int64_t next = 0;
    if (__builtin_add_overflow(sum, count_of(&m.value), &next)) next = sum;
    sum = next;
  }
  if (sum == 0) return kStarter;
  return count_of(nodes->find("table")) > 0 ? kTables : kGeneral;
}

}  // namespace tui::draw
