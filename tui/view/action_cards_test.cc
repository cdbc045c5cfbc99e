/*
 * Renders small JSON answers through render_action_cards and compares the plain text of the rows,
 * with colours left out. The cases cover the choice of line by kind and status, the wording for
 * another person's turn, the dropping of repeated lines, and the progress line for each state of a
 * run.
 */
#include "tui/view/action_cards.h"

#include <gtest/gtest.h>

#include "tui/view/test_view.h"

namespace tui::view {
namespace {

using Rows = std::vector<std::string>;

// Builds a finished turn around the answer. The default sender equals the context's user, so the
// turn counts as the viewer's own; another name such as "lee" takes the other branch.
Rows cards(std::string_view answer, std::string created_by = "kim", testing::Ctx ctx = {}) {
  TurnEntry t;
  t.state = "done";
  t.created_by = std::move(created_by);
  t.answer = SharedJson(testing::parse(answer));
  // Wide enough that the long card texts stay on one row and can be compared whole.
  ctx.width = 200;
  Lines lines;
  render_action_cards(lines, t, ctx.get());
  return testing::texts(lines);
}

TEST(ActionCards, OneLinePerAction) {
  struct Case {
    std::string action;
    std::string line;  // empty: no line at all
  };
  // The guide case carries a run_id but expects a single line, since that kind returns before any
  // progress is looked up. The two cases of kind "other" reach the same message by different ways:
  // an open card of unknown kind and an unknown status.
  const Case cases[] = {
      {R"({"kind":"guide","run_id":5})",
       "   · 개발 가이드는 웹 화면의 개발 가이드 보기에서 봅니다"},
      {R"({"kind":"link","to":"run"})", ""},
      {R"({"kind":"link","to":"other"})", ""},
      {R"({"kind":"status","to":"other"})", "   · 연결된 것은 웹 화면의 자원 화면에서도 봅니다"},
      {R"({"kind":"link","to":"question","count":4})",
       "   · 확인 필요 4건은 웹 화면의 코드 분석에서 봅니다"},
      {R"({"kind":"questions","count":2.5})",
       "   · 확인 필요 0건은 웹 화면의 코드 분석에서 응답합니다"},
      {R"({"kind":"x","status":"done","message":"끝"})", "   · 끝"},
      {R"({"kind":"x","status":"failed","message":"안 됨"})", "   ! 안 됨"},
      {R"({"kind":"policy","status":"denied"})",
       "   · 정책은 관리자만 변경할 수 있습니다. 관리자에게 요청하십시오."},
      {R"({"kind":"x","status":"direct"})", "   · 처리하고 있습니다."},
      {R"({"kind":"x","status":"dismissed","message":"m"})", "   · 하지 않기로 했습니다."},
      {R"({"kind":"register","status":"confirm","uri":"git@h:r.git"})",
       "   · 저장소 등록 (git@h:r.git): 웹이나 앱의 대화에서 누릅니다. 이 터미널의 세션(orvo "
       "login)은 러너용이라 카드를 누를 수 없습니다."},
      {R"({"kind":"disconnect","status":"card","name":"prod db"})",
       "   · 연결 해제 (\"prod db\"): 웹이나 앱의 대화에서 누릅니다. 이 터미널의 세션(orvo "
       "login)은 러너용이라 카드를 누를 수 없습니다."},
      {R"({"kind":"connect","status":"card","res_kind":"ssh"})",
       "   ! 서버(SSH) 연결 양식에는 비밀번호와 키가 포함되므로 터미널에서는 입력할 수 없습니다. "
       "웹 또는 앱의 대화에서 양식에 입력하십시오."},
      {R"({"kind":"project_pick","status":"card","inner":{"uri":"u"}})",
       "   · 프로젝트 선택 (u): 아래 칸의 카드에서 선택합니다."},
      {R"({"kind":"upload_consent","status":"card"})",
       "   · 폴더 업로드 확인: 아래 칸의 카드에서 선택합니다."},
      {R"({"kind":"other","status":"card","message":"m"})", "   · m"},
      {R"({"kind":"other","status":"new","message":"m"})", "   · m"},
  };
  for (const auto& c : cases) {
    // Each action is rendered in an answer of its own, so the dropping of repeats cannot hide a
    // line of another case.
    const Rows rows = cards(R"({"actions":[)" + c.action + "]}");
    // The leading blank belongs to the list of actions and stays even when the action has no line.
    const Rows want = c.line.empty() ? Rows{""} : Rows{"", c.line};
    EXPECT_EQ(rows, want) << c.action;
  }
}

TEST(ActionCards, SomeoneElsesTurn) {
  // The address "x" is in the action but not in the row, because the sender is tested first.
  EXPECT_EQ(cards(R"({"actions":[{"kind":"register","status":"confirm","uri":"x"}]})", "lee"),
            (Rows{"", "   · 저장소 등록: 이 요청을 보낸 사람만 누를 수 있습니다"}));
  EXPECT_EQ(cards(R"({"actions":[{"kind":"project_pick","status":"card"}]})", "lee"),
            (Rows{"", "   · 프로젝트 선택: 이 요청을 보낸 사람만 선택할 수 있습니다"}));
}

TEST(ActionCards, SummaryAndRepeatedMessagesShowOnce) {
  // The first message equals the summary once the bold marks are gone, and the third equals the
  // second, so one of three lines is left.
  EXPECT_EQ(cards(R"({"summary":"**분석** 시작","actions":[
      {"status":"done","message":"분석 시작"},
      {"status":"done","message":"또"},{"status":"done","message":"또"}]})"),
            (Rows{"", "   · 또"}));
  // Without "actions" not even the blank line is added.
  EXPECT_TRUE(cards(R"({"summary":"s"})").empty());
}

TEST(ActionCards, RunProgress) {
  testing::Ctx ctx;
  ctx.runs[1] = RunState{"completed", 1499, ""};
  ctx.runs[2] = RunState{"completed_with_notes", std::nullopt, ""};
  ctx.runs[3] = RunState{"failed", std::nullopt, ""};
  // The elapsed time is set but does not show, since seconds belong to completed runs.
  ctx.runs[4] = RunState{"interrupted", 10, ""};
  ctx.runs[5] = RunState{"failed", std::nullopt, "db\x1b[31m down"};
  // No action has a message, so the rows are progress lines alone. Run 6 is not in the table and
  // therefore shows the spinner, while the last action's run_id is a string and adds no row.
  const Rows rows = cards(R"({"actions":[
      {"kind":"analyze","status":"done","run_id":1},
      {"kind":"register","status":"done","run_id":2},
      {"kind":"connect","res_kind":"db","status":"done","run_id":3},
      {"kind":"connect","res_kind":"doc","status":"done","run_id":4},
      {"kind":"connect","res_kind":"standard","status":"done","run_id":5},
      {"kind":"scope","status":"done","run_id":6},
      {"kind":"analyze","status":"done","run_id":"6"}]})",
                          "kim", ctx);
  EXPECT_EQ(rows, (Rows{"", "   · 분석을 마쳤습니다. (1초)", "   · 분석을 마쳤습니다.",
                        // The blank before an empty error ends the row and is trimmed.
                        "   ! 분석하지 못했습니다.", "   – 가져오기를 멈췄습니다.",
                        "   ! 가져오지 못했습니다. db\\u{001B}[31m down",
                        "   ⠋ 저장소를 분석하는 중입니다"}));
}

}  // namespace
}  // namespace tui::view
