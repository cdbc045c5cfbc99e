/*
 * Feeds turns with hand-written JSON answers to render_turn_result and checks the rows it appends.
 * entry() builds the turn and result() renders it to bare text, so styles are not compared here.
 * Short results are compared row by row, which also fixes their order and blank rows; longer ones
 * are searched for a piece of text with contains(). The cases follow the ways a turn can end, then
 * the single parts of a finished one.
 */
#include "tui/view/turn_result.h"

#include <gtest/gtest.h>

#include "tui/view/test_view.h"

namespace tui::view {
namespace {

using Rows = std::vector<std::string>;
using testing::parse;

// An empty answer text stands for a turn without a result and becomes JSON null. The id 7 matters
// only to the follow-ups, which are shown when it equals the context's last turn id.
TurnEntry entry(std::string state, std::string_view answer) {
  TurnEntry t;
  t.state = std::move(state);
  t.answer = SharedJson(answer.empty() ? remote::json::Value() : parse(answer));
  t.id = 7;
  return t;
}

Rows result(const TurnEntry& t, testing::Ctx ctx = {}) {
  Lines lines;
  render_turn_result(lines, t, ctx.get());
  return testing::texts(lines);
}

bool contains(const Rows& rows, std::string_view text) {
  for (const auto& r : rows)
    if (r.find(text) != std::string::npos) return true;
  return false;
}

// The note "x" must not appear, while the refusal count still comes first.
TEST(TurnResult, MergedTurnShowsOnlyItsSummary) {
  TurnEntry t =
      entry("done", R"({"merged_into":3,"summary":"**합침** 다음 턴으로","notes":["x"]})");
  t.refusals = 2;
  EXPECT_EQ(result(t),
            (Rows{"   승인 요청을 거절했습니다(아니오 2번)", "   합침 다음 턴으로", ""}));
}

// A record without "steps" reads as 0 and gives the wording for a stop before the first step.
TEST(TurnResult, StoppedByTheUser) {
  TurnEntry t = entry("cancelled", R"({"stopped":{}})");
  EXPECT_EQ(result(t), (Rows{"   중지 · 작업 단계 전에 중지함", ""}));
  t.cancel_requested = true;
  EXPECT_EQ(result(t), (Rows{"   중지 · 작업 단계 전에 중지함 (Esc·Ctrl+C)", ""}));
  t = entry("cancelled", R"({"stopped":{"steps":3}})");
  EXPECT_EQ(result(t), (Rows{"   중지 · 3단계까지 함", ""}));
}

// The bold marks, the leading dash and the ellipsis all differ between the two texts, yet both
// come down to "Hello world" at the start.
TEST(TurnResult, PartialAnswerAlreadyInTheTranscriptIsNotRepeated) {
  TurnEntry t = entry("cancelled", R"({"stopped":{"partial":"Hello **world**…"}})");
  t.steps.push_back(Step{"said", "- Hello world and more"});
  EXPECT_FALSE(contains(result(t), "작성 중이던 응답"));
  // Blanks only: nothing to compare with, so it is shown.
  t.answer = SharedJson(parse(R"({"stopped":{"partial":"   "}})"));
  EXPECT_TRUE(contains(result(t), "작성 중이던 응답:"));
  // Another answer than the one said is shown with its ellipsis.
  t.answer = SharedJson(parse(R"({"stopped":{"partial":"Goodbye…"}})"));
  EXPECT_TRUE(contains(result(t), "작성 중이던 응답: Goodbye…"));
}

// The state is "cancelled" here too, but the time limit makes it a stop that was not the user's:
// the summary and notes replace the step line, and the count of 4 is not shown.
TEST(TurnResult, OtherStopsShowSummaryNotesFilesAndChangesOnce) {
  const TurnEntry t = entry("cancelled", R"({
    "stopped":{"reason":"time_limit","steps":4},
    "summary":"시간 제한으로 멈췄습니다","notes":["**다시** 시도"],
    "files":[{"name":"a.txt","size":3}],
    "changes":{"label":"바뀐 파일","files":[]}})");
  EXPECT_EQ(result(t), (Rows{"   시간 제한으로 멈췄습니다", "   ! 다시 시도", "",
                             "   파일  a.txt · 3바이트 · /files 로 지금 폴더에 다운로드", "",
                             "   바뀐 파일", "   /diff <파일> 로 변경 내용을 봅니다", ""}));
}

// With a requested cancel the two rows appear together: how it was stopped, then that there is no
// result.
TEST(TurnResult, TurnsWithoutAResult) {
  TurnEntry cancelled = entry("cancelled", "");
  cancelled.cancel_requested = true;
  EXPECT_EQ(result(cancelled),
            (Rows{"   Esc(또는 Ctrl+C)로 중지했습니다.", "   중지했습니다.", ""}));
  EXPECT_EQ(result(entry("failed", "")),
            (Rows{"   요청을 완료하지 못했습니다. 다시 요청하십시오.", ""}));
}

// Beyond the order this covers the omissions: the blank notice is gone, the note that equals a
// notice but for its spacing is not repeated, and the empty line in the details is counted, which
// makes three. The label of the drifted source carries its mark.
TEST(TurnResult, FinishedTurnBlocksInOrder) {
  TurnEntry t = entry("done", R"({
    "summary":"**요약** 입니다","assumptions":["가정"],"cautions":[{"text":"주의"}],
    "blocks":[{"type":"list","items":["하나"]}],
    "notices":["두  단어"," "],"evidence":[{"kind":"doc","title":"가이드","drift":true},
                                         {"kind":"code","path":"a.rs","line":3}],
    "model":"m1","notes":["두 단어","Two words"],"details":"a\n\nb",
    "follow_ups":["다음"]})");
  t.elapsed = std::chrono::milliseconds(2340);
  // Equal to the last turn id set below, otherwise the follow-up would be missing.
  t.id = 9;
  testing::Ctx ctx;
  ctx.last_turn_id = 9;
  EXPECT_EQ(result(t, ctx),
            (Rows{"   요약 입니다", "   ! 가정", "   ! 주의", "", "   • 하나", "", "   ! 두  단어",
                  "", "   근거  문서 가이드(분석 뒤 바뀜)  a.rs:3",
                  "   ─ 모델이 작성한 응답 · Label m1 · 2.3초", "   참고  Two words",
                  "   자세히 3줄 · Ctrl+O 펼치기", "", "   이어서  1 다음", ""}));
}

// The row with only the time shows that a rule's answer names no model. The error has a model but
// no run time, so the whole line is left out.
TEST(TurnResult, ModelLine) {
  TurnEntry rule = entry("done", R"({"origin":"rule","summary":"s"})");
  rule.elapsed = std::chrono::milliseconds(2340);
  EXPECT_TRUE(contains(result(rule), "   ─ 2.3초"));
  const TurnEntry error = entry("done", R"({"origin":"error","model":"m1","summary":"s"})");
  EXPECT_FALSE(contains(result(error), "─"));
}

TEST(TurnResult, EvidenceShowsTwelveLabels) {
  std::string evidence;
  for (int i = 0; i < 15; ++i)
    evidence += std::string(i ? "," : "") + R"({"path":"f)" + std::to_string(i) + R"(","line":1})";
  testing::Ctx ctx;
  // Wide enough for the twelve labels on one row, so that none is broken before the search.
  // Counting starts at 0, which makes f11 the twelfth and f12 the first one left out.
  ctx.width = 104;
  Lines lines;
  render_turn_result(lines, entry("done", R"({"evidence":[)" + evidence + "]}"), ctx.get());
  std::string all;
  for (const auto& l : lines) all += l.text();
  EXPECT_NE(all.find("f11:1"), std::string::npos);
  EXPECT_EQ(all.find("f12:1"), std::string::npos);
}

// Four items give three lines, since the blank one is dropped. The rows after the first begin with
// eleven blanks, three of margin and eight below the label.
TEST(TurnResult, DetailsExpanded) {
  TurnEntry t = entry("done", R"({"details":["one",{"k":1},"  ",2]})");
  t.expanded = true;
  const Rows rows = result(t);
  EXPECT_TRUE(contains(rows, "   자세히  one"));
  EXPECT_TRUE(contains(rows, "           {\"k\":1}"));
  EXPECT_TRUE(contains(rows, "           2"));
  t.expanded = false;
  EXPECT_TRUE(contains(result(t), "자세히 3줄 · Ctrl+O 펼치기"));
}

TEST(TurnResult, FollowUpsOnlyOnTheLastTurnAndNineAtMost) {
  std::string ten;
  for (int i = 1; i <= 10; ++i)
    ten += std::string(i > 1 ? "," : "") + "\"f" + std::to_string(i) + "\"";
  const TurnEntry t = entry("done", R"({"follow_ups":[)" + ten + "]}");
  testing::Ctx ctx;
  ctx.last_turn_id = 7;
  const Rows rows = result(t, ctx);
  EXPECT_TRUE(contains(rows, "   이어서  1 f1"));
  EXPECT_TRUE(contains(rows, "           9 f9"));
  EXPECT_FALSE(contains(rows, "f10"));
  // The turn keeps its id 7, so it is no longer the last one and loses all its follow-ups.
  ctx.last_turn_id = 8;
  EXPECT_FALSE(contains(result(t, ctx), "f1"));
}

// The removed bar leaves two blanks behind and the line end is a blank as well; both come out as
// single blanks.
TEST(TurnResult, ComparisonForm) {
  EXPECT_EQ(comparison_form("Hello **world**"), "Hello world");
  EXPECT_EQ(comparison_form("- Hello  world\nand `more` | x"), "Hello world and more x");
}

}  // namespace
}  // namespace tui::view
