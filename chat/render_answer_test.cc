#include "chat/render_answer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "chat/test_chat.h"

namespace orvo::chat {
namespace {

using std::chrono::milliseconds;

class RenderTest : public test::ServerTest {
 protected:
  RenderTest() {
    state.client = std::make_shared<client::Client>(c);
    state.namespace_id = 100;
    state.io = ChatIo{&in, &out, &err};
  }
  std::vector<std::string> render(std::string_view answer, std::string_view final_state = "done",
                                  milliseconds elapsed = milliseconds(12345)) {
    render_answer(state, test::parse(answer), final_state, elapsed);
    return test::take_lines(out);
  }
  std::istringstream in;
  std::ostringstream out, err;
  ChatState state;
};

TEST_F(RenderTest, NormalAnswerInOrder) {
  std::string handover;
  for (int i = 1; i <= 500; ++i) handover += "줄 " + std::to_string(i) + "\r\n";
  testing_support::Answer md = testing_support::empty_answer();
  md.body = handover;
  md.content_type = "text/markdown";
  server.on("GET", "/api/namespaces/100/exports/view-md/9", md);
  const std::vector<std::string> lines = render(R"({
    "summary":"**고쳤습니다**",
    "assumptions":["가정 하나"], "cautions":[{"text":"주의"}],
    "blocks":[
      {"type":"list","items":["항목 `a`",3]},
      {"type":"path","node":"endpoint:ANY /api/x"},
      {"type":"paragraph","text":"### 제목\n---\n| a | b |\n|---|---|\n| 1 | 2 |\n\n끝 | 아님\n보통 줄"},
      {"type":"view","view_id":9,"title":"흐름","scope":"전체","rows":[["화면",2]],"handover":{}},
      {"type":"unknown"}],
    "notices":["알림  하나"," "],
    "evidence":[{"kind":"doc","title":"설계"},{"kind":"file","path":"a.c","line":3,"drift":true}],
    "files":[{"id":4,"name":"보고서.md","size":120},{"name":"빈.txt"}],
    "notes":["알림 하나","참고할 점"],
    "details":"자세한 첫 줄\n\n둘째",
    "follow_ups":["테스트 돌리기",{"text":"**배포**"}]})");
  std::vector<std::string> want = {
      "",
      "고쳤습니다",
      "! 가정 하나",
      "! 주의",
      "- 항목 a",
      "- 3",
      "경로: API /api/x (웹 화면에서 볼 수 있습니다)",
      "제목",
      "────────────────────────",
      "a  b",
      "-  -",
      "1  2",
      "",
      "끝 | 아님",
      "보통 줄",
      "",
      "연결 보기: 흐름 · 전체",
      "종류  수",
      "----  --",
      "화면  2",
      "",
  };
  for (int i = 1; i <= 400; ++i) want.push_back("줄 " + std::to_string(i));
  for (const char* l : {
           "! 알림  하나",
           "근거: 문서 설계, a.c:3(분석 뒤 바뀜)",
           "파일 [1] 보고서.md (120바이트) · /save 1 로 지금 폴더에 다운로드",
           "파일 [2] 빈.txt (0바이트) · /save 2 로 지금 폴더에 다운로드",
           "파일 [3] 인수인계-지도-9.md · /save 3 로 지금 폴더에 다운로드",
           "참고: 참고할 점",
           "자세히: 자세한 첫 줄",
           "자세히: 둘째",
           "이어서 할 만한 일: 테스트 돌리기 / 배포",
           "(모델이 작성한 응답 · 12.3초)",
       }) {
    want.push_back(l);
  }
  EXPECT_EQ(lines, want);
  ASSERT_EQ(state.answer_files.size(), 3u);
  EXPECT_EQ(state.answer_files[0].id, 4);
  EXPECT_EQ(state.answer_files[2].id, -9);
  EXPECT_EQ(state.answer_files[2].name, "인수인계-지도-9.md");
}

TEST_F(RenderTest, RuleAnswerAndNonInteractiveRun) {
  EXPECT_EQ(render(R"({"summary":"규칙","origin":"rule","follow_ups":["더"]})").back(), "(12.3초)");
  state.progress_to_stderr = true;
  EXPECT_EQ(render(R"({"summary":"규칙","follow_ups":["더"]})"),
            (std::vector<std::string>{"", "규칙"}));
}

TEST_F(RenderTest, ViewWithoutHandoverOrRows) {
  server.on("GET", "/api/namespaces/100/exports/view-md/9",
            testing_support::error_answer(404, "없음"));
  EXPECT_EQ(
      render(R"({"blocks":[{"type":"view","title":"t","handover":{},"view_id":9}]})"),
      (std::vector<std::string>{"", "", "", "연결 보기: t · ", "경로를 찾지 못했습니다.",
                                "웹 화면의 연결 탭에서 그림을 봅니다.",
                                "파일 [1] 인수인계-지도-9.md · /save 1 로 지금 폴더에 다운로드",
                                "(모델이 작성한 응답 · 12.3초)"}));
}

TEST_F(RenderTest, StoppedAndMissingAnswersKeepTheFiles) {
  state.answer_files = {{4, "앞의 파일"}};
  EXPECT_EQ(
      render(R"({"summary":"s","stopped":{"steps":3,"partial":"**쓰던** 답"},
                      "files":[{"id":5,"name":"새 파일"}]})",
             "cancelled"),
      (std::vector<std::string>{
          "", "중지 · 3단계까지 함", "작성 중이던 응답: 쓰던 답", "파일 1. 새 파일",
          "다른 지시를 입력하면 진행된 작업을 이어서 계속합니다 · 그대로 이어 가려면 /continue"}));
  EXPECT_EQ(
      render(R"({"summary":"시간이 다 됐습니다","notes":["n"],"stopped":{"reason":"time_limit"}})",
             "cancelled"),
      (std::vector<std::string>{"", "시간이 다 됐습니다", "! n",
                                "그대로 이어 가려면 /continue · 고쳐 말하거나 범위를 좁혀 보내도 "
                                "여기까지 한 작업을 이어받습니다"}));
  EXPECT_EQ(render("null", "cancelled"), std::vector<std::string>{"중지했습니다."});
  EXPECT_EQ(render("null", "failed"),
            std::vector<std::string>{"요청을 완료하지 못했습니다. 다시 요청하십시오."});
  ASSERT_EQ(state.answer_files.size(), 1u);
  EXPECT_EQ(state.answer_files[0].name, "앞의 파일");
}

}  // namespace
}  // namespace orvo::chat
