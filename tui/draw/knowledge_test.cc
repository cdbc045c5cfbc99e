/*
 * Runs knowledge_summary over a table of status texts, each parsed into a fresh TuiState, and
 * compares both lines at once. The cases follow the order of the branches: no status, graph nodes,
 * documents, a run without results, nothing, and then the forms of the run's end time.
 */
#include "tui/draw/knowledge.h"

#include <gtest/gtest.h>

namespace tui::draw {

// gtest finds this by argument-dependent lookup, so it has to stay in the type's own namespace,
// outside the unnamed one; failures then print the two texts instead of raw bytes.
void PrintTo(const KnowledgeSummary& s, std::ostream* os) {
  *os << "{\"" << s.first << "\", \"" << s.second << "\"}";
}

namespace {

TEST(KnowledgeSummary, ByWhatTheStatusHolds) {
  struct Case {
    const char* status;  // null: none has arrived
    std::optional<KnowledgeSummary> want;
  };
  // {"service": 5} makes the total nonzero, so the graph line is chosen though its three counts
  // are 0; the -1 open questions are not shown.
  const Case cases[] = {
      {nullptr, std::nullopt},
      {R"({"graph": {"nodes": {"screen": 3, "endpoint": 0, "table": 2}}})",
       KnowledgeSummary{"화면 3 · API 0 · 테이블 2", ""}},
      {R"({"graph": {"nodes": {"screen": 3, "table": 2}, "questions_open": 4}})",
       KnowledgeSummary{"화면 3 · API 0 · 테이블 2 · 확인 필요 4", ""}},
      {R"({"graph": {"nodes": {"service": 5}, "questions_open": -1}})",
       KnowledgeSummary{"화면 0 · API 0 · 테이블 0", ""}},
      // Fractions only: an empty graph.
      {R"({"graph": {"nodes": {"screen": 1.5}}, "docs": {"files": 12}})",
       KnowledgeSummary{"문서 12개 · 코드 분석 결과 없음", ""}},
      {R"({"graph": {"nodes": {}}, "docs": {"files": 12}})",
       KnowledgeSummary{"문서 12개 · 코드 분석 결과 없음", ""}},
      {R"({"graph": {"nodes": {}}, "last_run": {"id": 1}})",
       KnowledgeSummary{"분석했지만 찾은 화면·API·테이블이 없습니다", ""}},
      {R"({"docs": {"files": 0}, "last_run": null})",
       KnowledgeSummary{"분석 이력이 없습니다. 저장소를 등록하면 분석을 시작합니다.", ""}},
      {R"({})", KnowledgeSummary{"분석 이력이 없습니다. 저장소를 등록하면 분석을 시작합니다.", ""}},
      // The end of the last analysis: a text that is no timestamp shows its
      // first 16 characters, any other value nothing.
      {R"({"graph": {"nodes": {"endpoint": 7}}, "last_run": {"finished_at": "yesterday evening, late"}})",
       KnowledgeSummary{"화면 0 · API 7 · 테이블 0", "마지막 분석 yesterday evenin"}},
      {R"({"graph": {"nodes": {"endpoint": 7}}, "last_run": {"finished_at": 1700000000}})",
       KnowledgeSummary{"화면 0 · API 7 · 테이블 0", ""}},
  };
  for (const Case& c : cases) {
    TuiState s;
    if (c.status) s.namespace_counts = remote::json::parse(c.status).value();
    EXPECT_EQ(knowledge_summary(s), c.want) << (c.status ? c.status : "none");
  }
}

}  // namespace
}  // namespace tui::draw
