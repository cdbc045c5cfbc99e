/*
 * Compares the Korean texts of the approval card with expected strings, so a changed word, blank
 * or count breaks a test. Small JSON asks go straight into the text functions, with no console or
 * server between them.
 */
#include "chat/approval_text.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"

namespace orvo::chat {
namespace {

using remote::json::Value;
using remote::json::test_support::parsed;

TEST(ApprovalText, QuestionAndHeaderByKind) {
  EXPECT_EQ(approval_question(parsed(R"({"detail":{"kind":"read"}})")),
            "이 컴퓨터의 파일 읽기를 허용하시겠습니까?");
  EXPECT_EQ(approval_question(parsed("{}")), "이 컴퓨터에서 명령 실행을 허용하시겠습니까?");
  EXPECT_EQ(approval_card_header(parsed(R"({"host":"pc","shell":"cmd","mode":"ask"})")),
            "pc · cmd · 실행 권한: 실행 전 승인. 모델의 설명이 아니라 실제로 실행할 명령입니다. "
            "응답할 때까지 대기합니다. Windows cmd 에서는 계속 허용으로 기억하지 않습니다.");
  EXPECT_EQ(approval_card_header(parsed(R"({"kind":"mail","account":"me@x\u0007"})")),
            "me@x\\u{0007} · 모델의 설명이 아니라 실제로 보낼 내용입니다.");
  // An unknown mode leaves its name empty instead of failing or showing the raw word.
  EXPECT_EQ(approval_card_header(parsed(R"({"kind":"write","host":"pc","mode":"bogus"})")),
            "pc · 실행 권한: . 모델의 설명이 아니라 실제로 적용할 수정 내용입니다. 응답할 때까지 "
            "대기합니다.");
}

TEST(ApprovalText, ClippedBlocksSayWhatTheCardCannotShow) {
  std::string content;
  for (int i = 1; i <= 100; ++i) content += "line" + std::to_string(i) + "\n";
  // The stated byte count of 0 is below the real size, so the note has to count from the text
  // itself: 692 bytes less the 271 shown leaves 421.
  remote::json::Object detail = parsed(R"({"op":"write","lines":100,"bytes":0})").as_object();
  detail.put("content", content);
  const ApprovalDetails d = approval_card_details(Value(std::move(detail)), 40, "예");
  ASSERT_EQ(d.body.size(), 42u);
  EXPECT_EQ(d.body[0], "쓸 내용 (100줄, 0바이트)");
  EXPECT_EQ(d.body[1], "  line1");
  EXPECT_EQ(d.body[40], "  line40");
  const size_t shown_bytes = 9 * 6 + 31 * 7;  // line1..line9, line10..line40
  EXPECT_EQ(d.body[41], "  … 이 카드에 보이지 않는 나머지 60줄(" +
                            std::to_string(content.size() - shown_bytes) +
                            "바이트)은 볼 수 없습니다. 승인하면 보지 않은 부분도 함께 적용합니다.");

  std::vector<std::string> lines;
  // The totals state more than the text holds. Both lines fit the limit, yet 500 less the 3 bytes
  // of the text leaves 497, and with no lines left over the note names bytes alone.
  render_clipped_block(lines, 40, "t", "a\nb", 2, 500);
  EXPECT_EQ(
      lines.back(),
      "  … 이 카드에 보이지 않는 나머지 497바이트는 볼 수 없습니다. 승인하면 보지 않은 부분도 "
      "함께 적용합니다.");
  lines.clear();
  // The last newline ends a line and does not begin an empty one, and zero totals add no note.
  render_clipped_block(lines, 40, "t", "a\nb\n", 0, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"t", "  a", "  b"}));
}

TEST(ApprovalText, WarningsEditsAndSaveRules) {
  const ApprovalDetails d = approval_card_details(
      parsed(R"({"kind":"write","op":"edit","before":"x","before_lines":1,"after":"y\nz",
               "after_lines":2,"all":true,"danger":"큰일","secret_like":true,
               "saves":["*"],"save_action":"read"})"),
      40, "a(계속 허용)");
  EXPECT_EQ(
      d.warnings,
      (std::vector<std::string>{
          "되돌리기 어려운 명령입니다: 큰일. 대상과 범위를 확인하십시오. 계속 허용으로 저장할 "
          "수 없습니다.",
          "비밀값처럼 보이는 부분이 있습니다. 아래는 마스킹하지 않은 원문입니다. 숨겨진 명령이 "
          "없는지 확인하십시오."}));
  EXPECT_EQ(d.body, (std::vector<std::string>{"변경 전 (1줄)", "  x", "변경 후 (2줄)", "  y", "  z",
                                              "일치하는 곳을 모두 바꿉니다."}));
  EXPECT_EQ(d.save_rule,
            "a(계속 허용) 선택 시 저장 규칙: 이 폴더의 모든 파일 읽기. 적용 범위: 이 컴퓨터의 이 "
            "폴더, 모든 대화, 규칙 삭제 전까지. 설정 > 로컬 폴더의 권한 규칙에서 삭제합니다.");
  EXPECT_TRUE(approval_card_details(parsed(R"({"saves":["git push *","npm *"]})"), 40, "a")
                  .save_rule->starts_with("a 선택 시 저장 규칙: 명령 git push *, npm *."));
  EXPECT_EQ(approval_card_details(parsed(R"({"kind":"mail","danger":"외부로"})"), 40, "a").warnings,
            (std::vector<std::string>{"외부로. 받는 사람과 본문을 확인하십시오."}));
}

TEST(ApprovalText, DangerTextSkipsSystemChanges) {
  EXPECT_FALSE(approval_danger_text(parsed(R"({"cmd":"ls -l","cwd":"/w"})")));
  EXPECT_TRUE(approval_danger_text(parsed(R"({"cmd":"rm -rf /","cwd":"/w"})")));
  EXPECT_FALSE(approval_danger_text(parsed(R"({"cmd":"rm -rf /","system_change":"x"})")));
  // ls has no danger of its own, so the server's text is used, with its escape character made
  // visible.
  EXPECT_EQ(approval_danger_text(parsed(R"({"cmd":"ls","danger":"서버\u001b"})")), "서버\\u{001B}");
}

}  // namespace
}  // namespace orvo::chat
