/*
 * Runs the follow against a scripted server that moves a turn through its steps, and compares the
 * reported events as lines of text. The fixture ties the parts together: script() sets up the
 * turn, follow() polls it to the end, and each event is written to a shared list before the test's
 * own verdict is asked for. Callbacks may act on the server in the middle of a poll, for example
 * by answering an ask, and the next poll then sees the effect. Stops are raised by the script
 * itself, so their timing does not depend on the clock.
 */
#include "chat/follow.h"

#include <gtest/gtest.h>

#include <thread>

#include "chat/json_read.h"
#include "chat/test_chat.h"
#include "testing/turn_script.h"

namespace orvo::chat {
namespace {

using remote::json::Value;
using testing_support::ScriptedTurn;
using testing_support::TurnScript;
using testing_support::TurnStep;

// One line per event, easy to compare.
std::string describe(const FollowEvent& e) {
  // The branches use if constexpr because each reads fields that only its own event type has; a
  // plain if would not compile. A new event type needs a branch here. An ask without an id shows
  // as -1.
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, follow::Queued>) return "queued:" + v.wait_text;
        if constexpr (std::is_same_v<T, follow::Title>) return "title:" + v.title;
        if constexpr (std::is_same_v<T, follow::StepStarted>)
          return "step:" + v.tool + "|" + v.screen;
        if constexpr (std::is_same_v<T, follow::ModelText>) return "text:" + v.text;
        if constexpr (std::is_same_v<T, follow::StepFailed>) {
          return "failed:" + v.screen + (v.refused ? "|refused" : "");
        }
        if constexpr (std::is_same_v<T, follow::ApprovalAsk>) {
          return "approval:" + std::to_string(json_i64(v.ask.find("id")).value_or(-1));
        }
        if constexpr (std::is_same_v<T, follow::QuestionAsk>) {
          return "question:" + std::to_string(json_i64(v.ask.find("id")).value_or(-1));
        }
        if constexpr (std::is_same_v<T, follow::AskEnded>)
          return "ended:" + std::to_string(v.ask_id);
        if constexpr (std::is_same_v<T, follow::CancelSent>) return "cancel";
        if constexpr (std::is_same_v<T, follow::Context>) {
          return "context:" + std::to_string(v.used) + "/" + std::to_string(v.window);
        }
        if constexpr (std::is_same_v<T, follow::ServerRestarting>) return "restart";
        if constexpr (std::is_same_v<T, follow::Running>)
          return "running:" + std::to_string(v.run_id);
      },
      e);
}

// Sleeps one millisecond whatever pause is asked for, so a poll does not take its usual 700 ms but
// the thread still gives way to others.
Pacing quick() {
  return Pacing{.sleep = [](std::chrono::milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }};
}

class FollowTest : public test::ServerTest {
 protected:
  // The namespace 100, conversation 7 and turn 70 used in this fixture must agree between the
  // script and the call to follow_run.
  TurnScript turns{server, 100};
  std::atomic<bool> stop{false};
  std::vector<std::string> seen;

  Result<RunEnd> follow(std::function<AskVerdict(const FollowEvent&)> verdict = nullptr) {
    // The callback and the pacing are temporaries that live until this call returns. That is long
    // enough, because the follow ends within the call.
    return follow_run(
        c, 100, 7, 70, stop,
        [&](FollowEvent e) {
          seen.push_back(describe(e));
          // Without a verdict function each event is answered with Keep, which settles an ask
          // after one report.
          return verdict ? verdict(e) : AskVerdict::Keep;
        },
        quick());
  }
  void script(std::vector<TurnStep> steps) {
    turns.script_turn(ScriptedTurn{.conversation = 7, .turn = 70, .steps = std::move(steps)});
    turns.reveal(70);
  }
};

// Mixes events that must be reported with ones that must not. In the first running step only seq 2
// and 7 come through: 1 arrives late, 3 asks the user, 4 has no screen text, 5 carries an agent, 6
// is blank and one has no seq. In the second, 8 and 9 are not failures and 13 has a window of 0.
TEST_F(FollowTest, ReportsEachStepOnceInOrderAndEndsWithTheTurn) {
  script({
      {.state = "queued", .turn_extra = R"({"wait":{"reason":"analysis"}})", .title = "첫 대화"},
      {.state = "queued", .turn_extra = R"({"wait":{"reason":"conversation"}})"},
      {.state = "running",
       .events =
           {R"({"seq":2,"kind":"tool_call","tool":"read","args":{"act":{"screen":"읽기 a.txt"}}})",
            R"({"seq":1,"kind":"tool_call","tool":"read","args":{"act":{"text":"뒤늦은 1"}}})",
            R"({"seq":3,"kind":"tool_call","tool":"ask_user","args":{"act":{"text":"묻기"}}})",
            R"({"seq":4,"kind":"tool_call","tool":"exec"})",
            R"({"kind":"model_text","args":{"text":"seq 없음"}})",
            R"({"seq":5,"kind":"model_text","args":{"text":"하위 에이전트","agent":"x"}})",
            R"({"seq":6,"kind":"model_text","args":{"text":"  "}})",
            R"({"seq":7,"kind":"model_text","args":{"text":"**생각** 중"}})"}},
      {.state = "running",
       .events =
           {R"({"seq":8,"kind":"tool_result","ok":true,"args":{"act":{"screen":"성공"}}})",
            R"({"seq":9,"kind":"tool_result","args":{"act":{"screen":"ok 없음"}}})",
            R"({"seq":10,"kind":"tool_result","ok":false,"args":{"act":{"screen":"실패함"}}})",
            R"({"seq":11,"kind":"tool_result","ok":false,"args":{"act":{"refused":true}}})",
            R"({"seq":12,"kind":"context_usage","args":{"used":1500,"window":200000}})",
            R"({"seq":13,"kind":"context_usage","args":{"used":5,"window":0}})"},
       .title = "새 제목"},
      {.state = "done", .turn_extra = R"({"answer":{"summary":"끝"}})"},
  });
  Result<RunEnd> end = follow();
  ASSERT_TRUE(end) << end.error().render();
  // The order within a poll shows here: the title comes before the queue line, and the new title
  // before the failures read in the same round. The second wait reason is absent. A failed step
  // without screen text leaves its part empty, as in "failed:|refused".
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "title:첫 대화",
                      "queued:분석이나 가져오기가 끝나면 이어서 합니다",
                      "running:1070",
                      "step:read|읽기 a.txt",
                      "text:**생각** 중",
                      "title:새 제목",
                      "failed:실패함",
                      "failed:|refused",
                      "context:1500/200000",
                  }));
  EXPECT_EQ(end->state, "done");
  EXPECT_FALSE(end->stopped);
  EXPECT_EQ(json_at(end->turn, "/answer/summary")->as_string(), "끝");
}

// Both asks open in one poll and are answered from inside the callback. The poll under way still
// works on the reply it has read, so the two ends can show up only in a later poll, after both
// reports.
TEST_F(FollowTest, AsksAreReportedOnceAndTheirEndOnce) {
  script({
      {.state = "running",
       .asks = {R"({"id":5,"kind":"approval","question":"q","detail":{"cmd":"ls"}})",
                R"({"id":6,"kind":"choice","question":"어느 쪽?"})"}},
      {.state = "running"},
      {.state = "done"},
  });
  Result<RunEnd> end = follow([&](const FollowEvent& e) {
    // The answers arrive "elsewhere": the server closes the asks.
    if (const auto* a = std::get_if<follow::ApprovalAsk>(&e)) {
      (void)client::post(c, "/api/namespaces/100/asks/5/answer", test::parse(R"({"answer":"x"})"));
      (void)a;
    }
    if (std::holds_alternative<follow::QuestionAsk>(e)) {
      (void)client::post(c, "/api/namespaces/100/asks/6/answer", test::parse(R"({"answer":"y"})"));
    }
    return AskVerdict::Keep;
  });
  ASSERT_TRUE(end) << end.error().render();
  EXPECT_EQ(seen, (std::vector<std::string>{"running:1070", "approval:5", "question:6", "ended:5",
                                            "ended:6"}));
}

TEST_F(FollowTest, AskAgainReportsTheOpenAskAtTheNextPoll) {
  script({
      {.state = "running", .asks = {R"({"id":5,"kind":"approval"})"}},
      {.state = "done"},
  });
  int calls = 0;
  // Two AskAgain answers followed by a Keep give three calls. An ask is offered at most once per
  // poll, so three separate polls saw it open.
  Result<RunEnd> end = follow([&](const FollowEvent& e) {
    if (!std::holds_alternative<follow::ApprovalAsk>(e)) return AskVerdict::Keep;
    if (++calls < 3) return AskVerdict::AskAgain;
    (void)client::post(c, "/api/namespaces/100/asks/5/answer", test::parse(R"({"answer":"x"})"));
    return AskVerdict::Keep;
  });
  ASSERT_TRUE(end) << end.error().render();
  EXPECT_EQ(calls, 3);
  // Being reported three times does not multiply the end: the ask closes once and is then
  // remembered as ended.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "ended:5"), 1);
}

TEST_F(FollowTest, StopVerdictCancelsTheTurnAndEndsAtOnce) {
  script({
      {.state = "running", .asks = {R"({"id":5,"kind":"approval"})"}},
      {.state = "done"},
  });
  Result<RunEnd> end = follow([](const FollowEvent& e) {
    return std::holds_alternative<follow::ApprovalAsk>(e) ? AskVerdict::Stop : AskVerdict::Keep;
  });
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->stopped);
  // The state was read before the verdict and is not read again after the cancel, so it is
  // "running" although the turn was cancelled.
  EXPECT_EQ(end->state, "running");
  EXPECT_EQ(turns.cancels(), 1u);
}

TEST_F(FollowTest, BrowserAskBecomesAQuestionThatMustBeAnswered) {
  script({
      {.state = "running", .asks = {R"({"id":9,"kind":"approval","question":"브라우저를 쓸까요?",
                    "detail":{"kind":"browser","cmd":"click #go","url":"https://a.example/"}})"}},
      {.state = "done"},
  });
  // Kept outside the callback so that the changed ask can be examined after the follow has ended.
  Value asked;
  Result<RunEnd> end = follow([&](const FollowEvent& e) {
    if (const auto* q = std::get_if<follow::QuestionAsk>(&e)) {
      asked = q->ask;
      (void)client::post(c, "/api/namespaces/100/asks/9/answer", test::parse(R"({"answer":"x"})"));
    }
    return AskVerdict::Keep;
  });
  ASSERT_TRUE(end);
  // The command and the page each get an indented line under the question. The ask arrives as a
  // question although its kind is "approval", because its detail kind is looked at first.
  EXPECT_EQ(json_str_field(asked, "question"),
            "브라우저를 쓸까요?\n  click #go\n  지금 페이지: https://a.example/");
  EXPECT_EQ(json_bool_field(asked, "must_answer"), true);
}

// The first step raises a stop and holds until the cancel has arrived. The second step raises
// another, which the follow takes from the flag without posting again.
TEST_F(FollowTest, TwoStopsSendOneCancel) {
  // Lets the script go on past the cancel, so there are further polls in which a second cancel
  // could wrongly be sent.
  turns.keep_running_after_cancel();
  script({
      {.state = "running",
       .on_show = [&] { stop = true; },
       .until = [&] { return turns.cancels() > 0; }},
      {.state = "running", .on_show = [&] { stop = true; }},
      {.state = "running"},
      {.state = "cancelled"},
  });
  Result<RunEnd> end = follow();
  ASSERT_TRUE(end) << end.error().render();
  EXPECT_EQ(end->state, "cancelled");
  EXPECT_EQ(turns.cancels(), 1u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "cancel"), 1);
}

// A cancel the server refused was not sent: the next stop tries again.
TEST_F(FollowTest, RefusedCancelIsRetriedByTheNextStop) {
  // Only the first cancel gets the 503. The second step raises a new stop, and that cancel is
  // accepted and ends the turn.
  turns.queue_cancel_answer(testing_support::error_answer(503, "잠시 후"));
  script({
      {.state = "running",
       .on_show = [&] { stop = true; },
       .until = [&] { return turns.cancels() > 0; }},
      {.state = "running", .on_show = [&] { stop = true; }},
      {.state = "running"},
  });
  Result<RunEnd> end = follow();
  ASSERT_TRUE(end) << end.error().render();
  EXPECT_EQ(end->state, "cancelled");
  // Two requests reached the server, but only the accepted one was reported, hence the single
  // "cancel" below.
  EXPECT_EQ(turns.cancels(), 2u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "cancel"), 1);
}

TEST_F(FollowTest, MissingTurnEndsTheFollow) {
  // The conversation exists but holds only turn 71, while the fixture follows 70, so the read
  // succeeds and the lookup fails.
  turns.script_turn(ScriptedTurn{.conversation = 7, .turn = 71, .steps = {{.state = "running"}}});
  turns.reveal(71);
  Result<RunEnd> end = follow();
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().render(), "turn 을 찾지 못했습니다");
}

TEST(FollowRefused, AnEndedLoginEndsTheFollow) {
  testing_support::TestServer server;
  server.on("GET", "/api/namespaces/100/conversations/7",
            testing_support::error_answer(401, "로그인이 끝났습니다"));
  client::Client c = client::new_client(server.url(), "orvo_session=t", 5).value();
  std::atomic<bool> stop{false};
  Result<RunEnd> end = follow_run(
      c, 100, 7, 70, stop, [](FollowEvent) { return AskVerdict::Keep; }, quick());
  ASSERT_FALSE(end);
  // The 401 keeps its own error kind on the way out, so a caller can tell an ended login from
  // other failures.
  EXPECT_TRUE(end.error().is(ErrorKind::SessionGone));
}

TEST(QueueWaitText, ByReason) {
  EXPECT_EQ(queue_wait_text("analysis"), "분석이나 가져오기가 끝나면 이어서 합니다");
  EXPECT_EQ(queue_wait_text("conversation"), "앞의 요청이 끝나면 이어서 합니다");
  // An empty reason stands for those without a text of their own.
  EXPECT_EQ(queue_wait_text(""), "동시에 진행 중인 대화가 많아 차례를 기다립니다");
}

}  // namespace
}  // namespace orvo::chat
