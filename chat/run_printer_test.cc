#include "chat/run_printer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "chat/test_chat.h"

namespace orvo::chat {
namespace {

using remote::json::Value;

// The printer of a -p run (nobody at the console) unless a test says so.
class PrinterTest : public test::ServerTest {
 protected:
  PrinterTest() {
    server.on("POST", "/api/namespaces/100/asks/(\\d+)/answer",
              [this](const testing_support::SeenRequest& r) {
                const std::string body = remote::json::to_compact_text(r.json());
                posted.push_back(r.captures[0] + " " + body);
                if (body.find("dismiss") != std::string::npos) return dismiss_reply;
                return answer_reply;
              });
    state.client = std::make_shared<client::Client>(c);
    state.namespace_id = 100;
    state.io = ChatIo{&in, &out, &err};
    state.progress_to_stderr = true;
  }
  AskVerdict print(FollowEvent e, bool json = false) {
    return print_run_event(RunPrinter{.json = json, .conversation = 7, .turn = 70, .state = state},
                           std::move(e));
  }

  std::istringstream in;
  std::ostringstream out, err;
  ChatState state;
  std::vector<std::string> posted;
  testing_support::Answer answer_reply = testing_support::json_answer("{}");
  testing_support::Answer dismiss_reply = testing_support::json_answer("{}");
};

TEST_F(PrinterTest, ProgressLines) {
  struct Case {
    FollowEvent event;
    std::string err;
  } cases[] = {
      {follow::Queued{"차례를 기다립니다"}, "  차례를 기다립니다\n"},
      {follow::Title{"제목"}, ""},
      {follow::StepStarted{"read", "읽기 a.txt"}, "  - 읽기 a.txt\n"},
      {follow::ModelText{"**첫** 줄\r\n`둘째` 줄"}, "  첫 줄\n  둘째 줄\n"},
      {follow::StepFailed{"거절된 단계", true}, "    거절된 단계\n"},
      {follow::StepFailed{"깨진 단계", false}, "    (실패) 깨진 단계\n"},
      {follow::AskEnded{5}, ""},
      {follow::CancelSent{}, "  중지하는 중입니다\n"},
      {follow::Context{1, 2}, ""},
      {follow::Running{9}, ""},
  };
  for (Case& c : cases) {
    EXPECT_EQ(print(std::move(c.event)), AskVerdict::Keep);
    EXPECT_EQ(err.str(), c.err);
    EXPECT_EQ(out.str(), "");
    err.str("");
  }
}

TEST_F(PrinterTest, JsonStepLinesBeginWithConversationAndEndWithType) {
  EXPECT_EQ(print(follow::StepStarted{"exec", "실행 \x1b[31m"}, true), AskVerdict::Keep);
  EXPECT_EQ(print(follow::StepFailed{"깨짐", true}, true), AskVerdict::Keep);
  EXPECT_EQ(
      out.str(),
      R"({"conversation":7,"text":"실행 \\u{001B}[31m","tool":"exec","turn":70,"type":"step"})"
      "\n"
      R"({"conversation":7,"refused":true,"text":"깨짐","turn":70,"type":"step_failed"})"
      "\n");
}

TEST_F(PrinterTest, UnattendedApprovalPostsTheRefusalOption) {
  EXPECT_EQ(print(follow::ApprovalAsk{test::parse(
                R"({"id":5,"options":["이번만 허용","거절하고 다시"],"detail":{"cmd":"rm x"}})")}),
            AskVerdict::Keep);
  EXPECT_EQ(print(follow::ApprovalAsk{test::parse(R"({"id":6})")}), AskVerdict::Keep);
  EXPECT_EQ(posted, (std::vector<std::string>{R"(5 {"answer":"거절하고 다시"})",
                                              R"(6 {"answer":"거절"})"}));
  EXPECT_EQ(err.str(),
            "승인 요청: rm x · 비대화형이라 거절하고 이어 갑니다\n"
            "승인 요청:  · 비대화형이라 거절하고 이어 갑니다\n");

  // An answer that cannot be delivered stops the run.
  answer_reply = testing_support::error_answer(500, "고장");
  EXPECT_EQ(print(follow::ApprovalAsk{test::parse(R"({"id":7})")}), AskVerdict::Stop);
}

TEST_F(PrinterTest, UnattendedQuestions) {
  // A scope choice is left to the server.
  EXPECT_EQ(print(follow::QuestionAsk{test::parse(R"({"id":4,"kind":"scope","question":"범위"})")}),
            AskVerdict::Keep);
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(err.str(), "");

  // A browser ask gets the refusal.
  EXPECT_EQ(
      print(follow::QuestionAsk{test::parse(
          R"({"id":5,"question":"열까요?","options":["허용","거절"],"detail":{"kind":"browser"}})")}),
      AskVerdict::Keep);
  // Any other question is dismissed; a refused dismissal falls back to the reason as the answer.
  EXPECT_EQ(print(follow::QuestionAsk{test::parse(R"({"id":6,"question":"어느 쪽?"})")}, true),
            AskVerdict::Keep);
  dismiss_reply = testing_support::error_answer(400, "모르는 요청");
  EXPECT_EQ(print(follow::QuestionAsk{test::parse(R"({"id":8,"question":"또?"})")}),
            AskVerdict::Keep);
  const std::string reason =
      R"("reason":"비대화형 실행이라 사용자에게 물을 수 없어 이 물음을 )"
      R"(취소했습니다. 답 없이 이어 가고, 합리적으로 가정한 것은 답에 적으세요.")";
  EXPECT_EQ(posted,
            (std::vector<std::string>{
                R"(5 {"answer":"거절"})",
                R"(6 {"dismiss":true,)" + reason + "}",
                R"(8 {"dismiss":true,)" + reason + "}",
                R"(8 {"answer":"비대화형 실행이라 사용자에게 물을 수 없어 이 물음을 )"
                R"(취소했습니다. 답 없이 이어 가고, 합리적으로 가정한 것은 답에 적으세요."})",
            }));
  EXPECT_EQ(out.str(),
            R"({"conversation":7,"question":"어느 쪽?","turn":70,"type":"question_cancelled"})"
            "\n");
  EXPECT_EQ(err.str(),
            "질문: 열까요? · 비대화형 실행이므로 응답하지 않고 계속합니다\n"
            "질문: 어느 쪽? · 비대화형 실행이므로 응답하지 않고 계속합니다\n"
            "질문: 또? · 비대화형 실행이므로 응답하지 않고 계속합니다\n");
}

TEST_F(PrinterTest, CardAtAConsoleThatCouldNotDeliverAsksAgain) {
  state.interactive = true;
  state.progress_to_stderr = false;
  state.pacing.now = [t = std::chrono::steady_clock::time_point{}]() mutable {
    return t += std::chrono::seconds(1);
  };
  answer_reply = testing_support::error_answer(500, "고장");
  in.str("1\n");
  EXPECT_EQ(print(follow::QuestionAsk{test::parse(R"({"id":4,"question":"q","options":["a"]})")}),
            AskVerdict::AskAgain);
  EXPECT_NE(
      out.str().find("  응답을 보내지 못했습니다: 고장\n  응답이 전달되지 않아 다시 질문합니다.\n"),
      std::string::npos)
      << out.str();
}

TEST(RunnerLog, GoesWhereTheRunSendsIt) {
  std::ostringstream out, err;
  RunnerLog log{
      .print_lock = std::make_shared<std::mutex>(), .prompt = true, .out = &out, .err = &err};
  print_runner_log(log, "  명령을 실행합니다\x07");
  log.prompt = false;
  print_runner_log(log, "끝");
  EXPECT_EQ(err.str(), "  [로컬] 명령을 실행합니다\\u{0007}\n");
  EXPECT_EQ(out.str(), "  [로컬] 끝\n");
}

}  // namespace
}  // namespace orvo::chat
