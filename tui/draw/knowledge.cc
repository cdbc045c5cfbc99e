/*
 * Turns the server's status JSON into at most two lines of text, tolerating members that are
 * missing or of another kind. knowledge_summary tries the cases from richest to poorest: counted
 * graph nodes, documents, a past run, nothing. knowledge_count reads the numbers, and
 * graph_node_total decides whether the first case applies.
 */
#include "tui/draw/knowledge.h"

#include <limits>

#include "chat/conversations.h"
#include "remote/texts/display.h"

namespace tui::draw {
namespace {

using remote::json::Value;

const Value* at_path(const Value& v, std::string_view a, std::string_view b) {
  const Value* first = v.find(a);
  return first ? first->find(b) : nullptr;
}

}  // namespace

int64_t knowledge_count(const Value* v) {
  if (!v) return 0;
  if (v->kind() == remote::json::Kind::Negative) return v->as_negative();
  if (v->kind() == remote::json::Kind::Unsigned &&
      v->as_unsigned() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return static_cast<int64_t>(v->as_unsigned());
  return 0;
}

std::optional<int64_t> graph_node_total(const Value& status) {
  const Value* nodes = at_path(status, "graph", "nodes");
  if (!nodes || !nodes->is_object() || nodes->as_object().empty()) return std::nullopt;
  int64_t sum = 0;
  for (const remote::json::Member& m : nodes->as_object()) {
    int64_t next = 0;
    // A member that would overflow the sum is left out; the later ones are still added.
    if (__builtin_add_overflow(sum, knowledge_count(&m.value), &next)) next = sum;
    sum = next;
  }
  return sum;
}

std::optional<KnowledgeSummary> knowledge_summary(const TuiState& state) {
  if (!state.namespace_counts || state.namespace_counts->is_null()) return std::nullopt;
  const Value& status = *state.namespace_counts;
  // A total of 0 counts as no graph, as with nodes holding only fractions. A nonzero total also
  // proves that nodes exists, so the pointer below needs no check.
  if (graph_node_total(status).value_or(0) != 0) {
    const Value* nodes = at_path(status, "graph", "nodes");
    KnowledgeSummary s;
    s.first = "화면 " + std::to_string(knowledge_count(nodes->find("screen"))) + " · API " +
              std::to_string(knowledge_count(nodes->find("endpoint"))) + " · 테이블 " +
              std::to_string(knowledge_count(nodes->find("table")));
    // A negative count, which knowledge_count passes through, shows nothing.
    if (const int64_t open = knowledge_count(at_path(status, "graph", "questions_open")); open > 0)
      s.first += " · 확인 필요 " + std::to_string(open);
    if (const Value* at = at_path(status, "last_run", "finished_at"); at && at->is_string())
      s.second = "마지막 분석 " +
                 remote::clean_display_text(orvo::chat::format_local_time(at->as_string()));
    return s;
  }
  if (const int64_t docs = knowledge_count(at_path(status, "docs", "files")); docs > 0)
    return KnowledgeSummary{"문서 " + std::to_string(docs) + "개 · 코드 분석 결과 없음", ""};
  // Reached only without a positive document count; an explicit null counts as no run.
  if (const Value* run = status.find("last_run"); run && !run->is_null())
    return KnowledgeSummary{"분석했지만 찾은 화면·API·테이블이 없습니다", ""};
  return KnowledgeSummary{"분석 이력이 없습니다. 저장소를 등록하면 분석을 시작합니다.", ""};
}

}  // namespace tui::draw
