/*
 * Checks both texts on hand-built states: transcripts made with turn() for the follow-ups, runners
 * from test_runner for the environment line. The table cases carry a name or folder that a failure
 * prints.
 */
#include "tui/suggestions.h"

#include <gtest/gtest.h>

#include "tui/runner_test_support.h"

namespace tui {
namespace {

using remote::json::Value;

// With nullopt the answer has no follow_ups key, while an empty vector gives an empty array; the
// search passes over the first and ends at the second.
TurnEntry turn(std::string state, std::optional<std::vector<std::string>> follow_ups) {
  TurnEntry t;
  t.text = "q";
  t.state = std::move(state);
  remote::json::Object answer;
  answer.put("summary", "done");
  if (follow_ups) answer.put("follow_ups", remote::json::array_of(*follow_ups));
  t.answer = Value(std::move(answer));
  return t;
}

using Texts = std::vector<std::string>;

TEST(FollowUpSuggestions, WhichTurnOffersThem) {
  struct Case {
    const char* name;
    std::vector<TranscriptEntry> transcript;
    Texts want;
  };
  const Case cases[] = {
      {"the newest finished turn",
       {turn("done", Texts{"old"}), turn("done", Texts{"new **one**"})},
       {"new one"}},
      {"newer finished turns without a list are passed over",
       {turn("done", Texts{"kept"}), turn("failed", std::nullopt), NoticeEntry{"n"},
        BlockEntry{{"diff"}}},
       {"kept"}},
      {"a running turn's follow-ups never",
       {turn("done", Texts{"A"}), turn("running", Texts{"R"})},
       {"A"}},
      {"queued and sending neither", {turn("queued", Texts{"Q"}), turn("sending", Texts{"S"})}, {}},
      {"an empty list is a list", {turn("done", Texts{"A"}), turn("done", Texts{})}, {}},
      {"notices only", {NoticeEntry{"n"}}, {}},
  };
  for (const Case& c : cases) {
    TuiState s;
    // Each transcript here has entries, so the id does not decide the result; it makes the state
    // that of an open conversation.
    s.conversation_id = 3;
    s.transcript = c.transcript;
    EXPECT_EQ(follow_up_suggestions(s), c.want) << c.name;
  }
}

TEST(FollowUpSuggestions, TheStartScreensRequestsUntilAConversationIsOpen) {
  TuiState s;
  EXPECT_EQ(follow_up_suggestions(s),
            (Texts{"이 저장소의 구조를 설명해줘", "이 함수를 바꾸면 영향 받는 곳을 찾아줘",
                   "이 저장소의 개발 가이드를 만들어줘"}));
  // The transcript is still empty, so the id alone turns the requests off.
  s.conversation_id = 8;
  EXPECT_TRUE(follow_up_suggestions(s).empty());
}

TEST(WorkEnvironmentLine, WhereCommandsRun) {
  const std::string vm_line = "서버 내 가상 실행 환경(격리된 Linux, 네트워크 차단, 원본 읽기 전용)";
  TuiState none;
  EXPECT_EQ(work_environment_line(none), vm_line);

  // A runner is present, yet the vm flag wins over it.
  TuiState vm;
  vm.runner = test_runner("/home/kim/app");
  vm.vm = true;
  EXPECT_EQ(work_environment_line(vm), vm_line);

  struct Case {
    std::string folder;
    remote::Mode mode;
    std::string want;
  };
  const Case cases[] = {
      {"/home/kim/app", remote::Mode::ReadOnly, "로컬(desk · app) · 실행 권한 읽기 전용"},
      {"/home/kim/app/", remote::Mode::Ask, "로컬(desk · app) · 실행 권한 실행 전 승인"},
      {"C:/work/웹", remote::Mode::Allowlist, "로컬(desk · 웹) · 실행 권한 허용 목록 자동 실행"},
      {"/", remote::Mode::Auto, "로컬(desk · folder) · 실행 권한 전체 자동 실행"},
      {"/tmp/a\x1b[2Jb", remote::Mode::Auto,
       "로컬(desk · a\\u{001B}[2Jb) · 실행 권한 전체 자동 실행"},
  };
  for (const Case& c : cases) {
    TuiState s;
    s.runner = test_runner(c.folder, "desk", c.mode);
    EXPECT_EQ(work_environment_line(s), c.want) << c.folder;
  }

  // No mode is passed, and the expected text is that of Ask; the note is added to the usual line
  // and does not replace it.
  TuiState lost;
  lost.runner = test_runner("/w/app");
  lost.runner_lost = "연결이 끊겼습니다";
  EXPECT_EQ(work_environment_line(lost),
            "로컬(desk · app) · 실행 권한 실행 전 승인 · 끊김: 서버 내 가상 실행 환경으로 바꾸지 "
            "않고 멈춥니다. 폴더에서 orvo 를 다시 띄우거나 /vm 으로 바꿉니다");
}

}  // namespace
}  // namespace tui
