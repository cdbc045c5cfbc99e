/*
 * Builds small transcripts in memory, lays them out with transcript_lines and compares the exact
 * rows. testing::texts gives the bare rows, while testing::styled also marks the style of each
 * span, for the cases where colour is what matters. The cases go from notices and diff blocks
 * through the user's line to live turns and the end of a failed one. A turn's first two rows are
 * its text and a blank, and the status tests count on that.
 */
#include "tui/view/transcript.h"

#include <gtest/gtest.h>

#include "tui/view/test_view.h"

namespace tui::view {
namespace {

using Rows = std::vector<std::string>;

Lines render(const std::vector<TranscriptEntry>& entries, const testing::Ctx& ctx = {}) {
  return transcript_lines(entries, ctx.get());
}

// Without progress the result is a running turn that has nothing to report yet. The short text
// fits on one row, which puts the status line at index 2.
TurnEntry live(std::optional<LiveProgress> progress, std::string state = "running") {
  TurnEntry t;
  t.text = "질문";
  t.state = std::move(state);
  t.progress = std::move(progress);
  return t;
}

TEST(Transcript, EmptyTranscriptHasNoLines) {
  EXPECT_TRUE(render({}).empty());
}

// Level 7 stands for the levels without a style of their own: it is drawn like level 2.
TEST(Transcript, NoticesByLevel) {
  const testing::Ctx ctx;
  const Lines lines = render({NoticeEntry{"안내", 0}, NoticeEntry{"오류", 1},
                              NoticeEntry{"완료", 2}, NoticeEntry{"그 밖", 7}},
                             ctx);
  EXPECT_EQ(testing::styled(lines, ctx.theme),
            "«muted| · 안내»\n\n«amber| ! 오류»\n\n«green| · 완료»\n\n«green| · 그 밖»\n\n");
}

// "---" and "+++ b" are muted although they begin with a sign, so three signs must be tested
// before one; "--x" has only two and counts as a removed line. The block without lines still adds
// its closing blank row.
TEST(Transcript, DiffBlockLines) {
  const testing::Ctx ctx;
  const Lines lines = render({BlockEntry{{"diff a", "---", "- old", "+ new", "@@ -1 +1 @@", "+++ b",
                                          "--x", "  same", "", "\x1b[2J"}},
                              BlockEntry{}},
                             ctx);
  EXPECT_EQ(testing::styled(lines, ctx.theme),
            "   «+bold|diff a»\n   «muted|---»\n   «amber|- old»\n   «green|+ new»\n"
            "   «red|@@ -1 +1 @@»\n   «muted|+++ b»\n   «amber|--x»\n   same\n   \n"
            "   \\u{001B}[2J\n\n\n");
}

// The margin takes three columns and "one two" seven, which fills the width of 10, so "three"
// moves to the next row.
TEST(Transcript, UserLineWrapsUnderTheMargin) {
  TurnEntry t;
  t.text = "one two three";
  t.state = "sending";
  // Sending without progress: the user's line, a blank line, and nothing after.
  EXPECT_EQ(testing::texts(render({t}, testing::Ctx{.width = 10})),
            (Rows{" › one two", "   three", ""}));
}

TEST(Transcript, LiveStatusLine) {
  const Instant now = Instant(std::chrono::seconds(100));
  // Gives the third row, or "(none)" when the turn ends after its text and the blank row.
  const auto status = [&](LiveProgress p) {
    testing::Ctx ctx;
    ctx.now = now;
    const Rows rows = testing::texts(render({live(p)}, ctx));
    return rows.size() > 2 ? rows[2] : std::string("(none)");
  };
  // 3500 ms show as 3 seconds: the part below a second is cut off, not rounded.
  EXPECT_EQ(status({.phase = "think", .phase_started = now - std::chrono::milliseconds(3500)}),
            " ⠋ 추론 중 · 3초");
  EXPECT_EQ(status({.phase = "busy"}), " ⠋ 응답 생성 중 · 0초");
  EXPECT_EQ(status({.phase = "wait", .phase_started = now + std::chrono::seconds(5)}),
            " ⠋ 응답 대기 중 · 0초");  // a start in the future counts as now
  EXPECT_EQ(status({.phase = "call", .call = ToolCall{"read", "docs/a.md"}}),
            " ⠋ 도구 호출 준비 중: 파일 읽기 docs/a.md");
  // A tool name without a label gets the general one, and an empty path leaves no blank at the
  // end.
  EXPECT_EQ(status({.phase = "call", .call = ToolCall{"apply", ""}}),
            " ⠋ 도구 호출 준비 중: 도구 호출");
  EXPECT_EQ(status({.phase = "call"}), " ⠋ 도구 호출 준비 중:");
  EXPECT_EQ(status({.phase = "call", .end = true}), "(none)");
  // The count is in characters, not bytes: ten Hangul syllables are 30 bytes in UTF-8.
  EXPECT_EQ(status({.phase = "text", .text = "가나다라마바사아자차"}), " ⠋ 작성 중 · 10자");
}

TEST(Transcript, ToolActionLabels) {
  const std::pair<const char*, const char*> cases[] = {{"bash", "명령 실행"},
                                                       {"read_file", "파일 읽기"},
                                                       {"edit", "파일 수정"},
                                                       {"write_file", "파일 쓰기"},
                                                       {"grep", "내용 검색"},
                                                       {"glob", "파일 찾기"},
                                                       {"", ""},
                                                       {"kb_search", "도구 호출"}};
  for (const auto& [name, label] : cases) EXPECT_EQ(tool_action_label(name), label) << name;
}

TEST(Transcript, LiveTurnWithoutProgressEndsAfterItsSteps) {
  TurnEntry t = live(std::nullopt);
  t.steps.push_back(Step{"read", "a.rs"});
  EXPECT_EQ(testing::texts(render({t})),
            (Rows{" › 질문", "", " • 작업 단계", "   └ 읽음       a.rs", ""}));
}

// The count includes line ends: nine lines of 7 characters and 21 of 8 make 231. The last line end
// opens no empty row, so the twelve rows shown are 19 to 30.
TEST(Transcript, StreamedAnswerShowsItsLastTwelveLines) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
  const Rows rows = testing::texts(
      render({live(LiveProgress{.phase = "text", .text = text, .think_chars = 42})}));
  EXPECT_EQ(rows,
            (Rows{" › 질문", "", " ⠋ 작성 중 · 231자", "   추론 42자", "   line 19", "   line 20",
                  "   line 21", "   line 22", "   line 23", "   line 24", "   line 25",
                  "   line 26", "   line 27", "   line 28", "   line 29", "   line 30", ""}));
}

// The said text comes first in the steps but is shown below them, and it is not counted: one step,
// one command. The answer is left unset and reads as null, which leads to the request to try
// again.
TEST(Transcript, SaidTextAndResultFollowTheSteps) {
  TurnEntry t;
  t.text = "질문";
  t.state = "failed";
  t.steps = {Step{"said", "**답**\r\n- 항목"}, Step{"sh", "ls"}};
  EXPECT_EQ(
      testing::texts(render({t})),
      (Rows{" › 질문", "",
            " • 작업 1단계 · 명령 1개를 실행했습니다                            Ctrl+O 펼치기", "",
            "   답", "   • 항목", "", "   요청을 완료하지 못했습니다. 다시 요청하십시오.", ""}));
}

}  // namespace
}  // namespace tui::view
