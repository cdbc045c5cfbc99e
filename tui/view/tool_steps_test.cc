/*
 * Checks the step block mostly by the text of its rows, and in one place by their styles. Small
 * helpers build steps of each sort and a turn around them, and steps_of lays the turn out through
 * push_tool_steps. Where whole rows are compared, the padding, the tree marks and the closing
 * blank row are part of the expected result.
 */
#include "tui/view/tool_steps.h"

#include <gtest/gtest.h>

#include "tui/term/width.h"
#include "tui/view/test_view.h"

namespace tui::view {
namespace {

using Rows = std::vector<std::string>;

Step call(std::string kind, std::string text = "x") {
  return Step{std::move(kind), std::move(text)};
}
// The three flags after kind and text are failed, refused and local, in that order.
Step local(std::string text) {
  return Step{"", std::move(text), false, false, true};
}
Step refused() {
  return Step{"", "거절", false, true, false};
}
Step failed(std::string text = "에러") {
  return Step{"", std::move(text), true, false, false};
}
Step said() {
  return Step{"said", "답"};
}

// The default width of 80 gives the sentence form of the summary; a test of the category form must
// pass a width below 60.
Rows steps_of(const TurnEntry& turn, size_t width = 80) {
  Lines lines;
  push_tool_steps(lines, turn, testing::colour_theme(), width);
  return testing::texts(lines);
}

TurnEntry turn(std::string state, std::vector<Step> steps, bool expanded = false) {
  TurnEntry t;
  t.state = std::move(state);
  t.steps = std::move(steps);
  t.expanded = expanded;
  return t;
}

TEST(ToolSteps, NothingToShow) {
  EXPECT_TRUE(steps_of(turn("done", {said(), said()})).empty());
  // Steps that exist but are not listed leave the live form empty too, without even its heading.
  EXPECT_TRUE(steps_of(turn("running", {said(), local("- 폴더를 봅니다")})).empty());
}

TEST(ToolSteps, LiveTreeKeepsTheNewestThree) {
  EXPECT_EQ(steps_of(turn("running", {call("read", "a.rs"), call("grep", "fn"), call("sh", "ls")})),
            (Rows{" • 작업 단계", "   ├ 읽음       a.rs", "   ├ 찾음       fn",
                  "   └ 실행       ls", ""}));
  EXPECT_EQ(steps_of(turn("running", {call("read", "1"), call("read", "2"), call("read", "3"),
                                      call("read", "4"), call("grep", "5")})),
            (Rows{" • 작업 단계", "   ├ … 앞 2단계", "   ├ 읽음       3", "   ├ 읽음       4",
                  "   └ 찾음       5", ""}));
  // Only local-runner lines lie before the newest three: nothing to count.
  const Rows only_local = steps_of(turn(
      "running", {local("명령 1"), local("명령 2"), call("read"), call("read"), call("read")}));
  EXPECT_EQ(only_local[1], "   ├ …");
}

TEST(ToolSteps, StepLabels) {
  // "kb" lacks the underscore of the prefix and "bash" is not among the shell names, so both fall
  // to "그 밖". In the last case the failed flag outranks the kind.
  const std::pair<Step, const char*> cases[] = {
      {failed(), "실패"},      {refused(), "거절함"},
      {local("x"), "로컬"},    {call("kb_search"), "지식 베이스"},
      {call("kb"), "그 밖"},   {call("shell"), "실행"},
      {call("glob"), "찾음"},  {call("read_file"), "읽음"},
      {call("bash"), "그 밖"}, {Step{"sh", "x", true}, "실패"},
  };
  for (const auto& [step, label] : cases) EXPECT_EQ(step_kind_label(step), label) << step.kind;
}

TEST(ToolSteps, LocalLinesListedOnlyWhenTheyNameACommand) {
  EXPECT_FALSE(is_listed_step(local("  - 폴더를 봅니다")));
  EXPECT_TRUE(is_listed_step(local("- 명령을 실행합니다")));
  EXPECT_TRUE(is_listed_step(local("준비됨")));
  const Rows rows = steps_of(turn("running", {local("  - - 명령을 실행합니다")}));
  EXPECT_EQ(rows[1], "   └ 로컬       명령을 실행합니다");
}

TEST(ToolSteps, SummaryFormsByWidth) {
  const std::vector<Step> steps = {call("read"), call("read"), call("grep"), call("sh"),
                                   call("edit")};
  struct Case {
    size_t width;
    std::string summary;
  };
  // 59 and 60 lie on either side of the switch between the forms. At 104 the whole sentence fits
  // in one row: prefix 3, text 84 and hint 13 make 100, and the gap of 4 still admits the hint. At
  // 60 the sentence wraps, so just its beginning is compared.
  const Case cases[] = {
      {59, " • 작업 5단계 · 찾기 1번, 파일 2개, 명령 1개"},
      {60, " • 작업 5단계 · 소스를 1번 찾고"},
      {104,
       " • 작업 5단계 · 소스를 1번 찾고 파일 2개를 읽고 명령 1개를 실행하고 도구를 1번 썼습니다"},
  };
  for (const auto& c : cases) {
    const Rows rows = steps_of(turn("done", steps), c.width);
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows[0].starts_with(c.summary)) << rows[0];
  }
  // The wide sentence of the Part's example, without the edit call.
  const Rows four =
      steps_of(turn("done", {call("read"), call("read"), call("grep"), call("sh")}), 104);
  EXPECT_TRUE(four[0].starts_with(
      " • 작업 4단계 · 소스를 1번 찾고 파일 2개를 읽고 명령 1개를 실행했습니다   "))
      << four[0];
}

TEST(ToolSteps, RefusedAndFailedCalls) {
  // A refused command: one call, no command and no other tool.
  EXPECT_TRUE(steps_of(turn("done", {call("sh"), refused()}), 80)[0].starts_with(
      " • 작업 1단계 · 실행한 도구가 없습니다 · 거절 1"));
  // The narrow form still counts the refused command.
  EXPECT_TRUE(steps_of(turn("done", {call("sh"), refused()}), 40)[0].starts_with(
      " • 작업 1단계 · 명령 1개"));
  // The failed step is missing from the step count and shows up in the suffix alone.
  EXPECT_TRUE(steps_of(turn("done", {call("read"), failed()}), 80)[0].starts_with(
      " • 작업 1단계 · 파일 1개를 읽었습니다 · 실패 1"));
  // A tool outside the four groups counts in n but in no narrow category.
  EXPECT_EQ(steps_of(turn("done", {call("apply")}), 40)[0],
            " • 작업 1단계 ·            Ctrl+O 펼치기");
}

TEST(ToolSteps, HintAtTheRightEdgeOrNotAtAll) {
  const Rows rows = steps_of(turn("done", {call("read")}), 60);
  EXPECT_EQ(term::text_width(rows[0]), 60u) << rows[0];
  EXPECT_TRUE(rows[0].ends_with("Ctrl+O 펼치기")) << rows[0];
  EXPECT_TRUE(steps_of(turn("done", {call("read")}, true), 60)[0].ends_with("Ctrl+O 접기"));
  // Too narrow for the hint: the summary goes without it rather than wrapping it.
  const Rows narrow = steps_of(turn("done", {call("read"), call("grep"), call("sh")}), 40);
  // Prefix 3, text 41 and hint 13 exceed 40 columns, so there is no gap; the text is too long even
  // by itself and wraps.
  EXPECT_EQ(narrow, (Rows{" • 작업 3단계 · 찾기 1번, 파일 1개, 명령", "   1개", ""}));
}

TEST(ToolSteps, ExpandedTreeListsEveryLine) {
  const Theme theme = testing::colour_theme();
  Lines lines;
  // Of these five steps just the "kb_find" call is counted, hence 1단계, while four get a row. The
  // label fills its 11 columns, so "q" touches it. Width 40 has no room for the hint: 3 + 28 + 13
  // = 44.
  push_tool_steps(
      lines,
      turn("done", {call("kb_find", "q"), failed("exit 1"), refused(), local("명령 x"), said()},
           true),
      theme, 40);
  const Rows rows = testing::texts(lines);
  EXPECT_EQ(rows,
            (Rows{" • 작업 1단계 · 지식 베이스 1번", "   ├ 지식 베이스q", "   ├ 실패       exit 1",
                  "   ├ 거절함     거절", "   └ 로컬       명령 x", ""}));
  // A failed step's row is amber, label and text alike.
  EXPECT_EQ(testing::styled(lines[2], theme), "«faint|   ├ »«amber|실패       exit 1»");
}

TEST(ToolSteps, WrappedTextStaysUnderItsColumn) {
  // Mark and label take 5 + 11 = 16 of the 24 columns. The 8 left hold one word of four letters,
  // as two with their space need 9.
  const Rows rows = steps_of(turn("running", {call("read", "aaaa bbbb cccc dddd")}), 24);
  EXPECT_EQ(rows, (Rows{" • 작업 단계", "   └ 읽음       aaaa", "   │            bbbb",
                        "   │            cccc", "   │            dddd", ""}));
}

}  // namespace
}  // namespace tui::view
