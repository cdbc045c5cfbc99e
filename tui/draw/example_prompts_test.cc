/*
 * Tests which prompt set is chosen for a given knowledge status, from no status at all to odd
 * counts. The first test tells the sets apart by their first prompt, and the second checks the
 * rest of the table set.
 */
#include "tui/draw/example_prompts.h"

#include <gtest/gtest.h>

namespace tui::draw {
namespace {

constexpr std::string_view kGeneralFirst = "이 저장소의 구조를 설명해줘";
constexpr std::string_view kTableFirst = "화면이 쓰는 테이블을 찾아줘";
constexpr std::string_view kStarterFirst = "이 폴더의 저장소를 등록하고 분석해줘";

TEST(ExamplePrompts, ChosenByWhatTheKnowledgeBaseHolds) {
  struct Case {
    const char* status;  // null: no status yet
    std::string_view first;
  };
  // The counts 1.5 and 2.0 add nothing, so that graph is treated as empty. A table count of
  // 18446744073709551615 is not taken as having tables, yet the one screen keeps the total above
  // 0, which gives the general set.
  const Case cases[] = {
      {nullptr, kGeneralFirst},
      {R"({"graph": {"nodes": {"screen": 3, "endpoint": 0, "table": 2}}})", kTableFirst},
      {R"({"graph": {"nodes": {"service": 5}}})", kGeneralFirst},
      {R"({"graph": {"nodes": {"table": 1.5, "screen": 2.0}}})", kStarterFirst},
      {R"({"graph": {"nodes": {}}, "docs": {"files": 12}})", kStarterFirst},
      {R"({"graph": {"nodes": {"screen": 3, "table": -3}}})", kStarterFirst},  // adds up to 0
      {R"({"graph": {"nodes": {"table": 18446744073709551615, "screen": 1}}})", kGeneralFirst},
      {R"({"graph": {"nodes": []}})", kStarterFirst},
      {R"({"docs": {"files": 3}})", kStarterFirst},
  };
  for (const Case& c : cases) {
    TuiState s;
    if (c.status) s.namespace_counts = remote::json::parse(c.status).value();
    // Comparing the first prompt is enough, since it differs in all three sets, while the general
    // and table sets share their last one.
    EXPECT_EQ(example_prompts(s)[0], c.first) << (c.status ? c.status : "none");
  }
}

TEST(ExamplePrompts, TheTableSetInFull) {
  TuiState s;
  s.namespace_counts = remote::json::parse(R"({"graph": {"nodes": {"table": 4}}})").value();
  const auto p = example_prompts(s);
  EXPECT_EQ(p[1], "테이블을 바꾸면 영향 받는 API 를 보여줘");
  EXPECT_EQ(p[2], "이 저장소의 개발 가이드를 만들어줘");
}

}  // namespace
}  // namespace tui::draw
