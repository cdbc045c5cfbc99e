/*
 * Runs run_turn against scripted turns on a test server and checks the printed text, the returned
 * stop flag and the ChatState left behind. The fixture joins the state to string streams and a
 * made-up clock; each test scripts its turns, reveals the first one and then makes a single call.
 */
#include "chat/run_turn.h"

#include <gtest/gtest.h>

#include <sstream>

#include "chat/test_chat.h"
#include "testing/turn_script.h"

namespace orvo::chat {
namespace {

using testing_support::ScriptedTurn;

class RunTurnTest : public test::ServerTest {
 protected:
  RunTurnTest() {
    state.client = std::make_shared<client::Client>(c);
    state.namespace_id = 100;
    state.io = ChatIo{&in, &out, &err};
    state.interactive = true;
    // Sleeps return at once and each reading of the clock moves it one second on, so code that
    // measures time sees it pass without a real wait.
    state.pacing = Pacing{.sleep = [](std::chrono::milliseconds) {},
                          .now =
                              [t = std::chrono::steady_clock::time_point{}]() mutable {
                                return t += std::chrono::seconds(1);
                              }};
  }
  // The state holds pointers to these streams. Declared before it, they are destroyed after it.
  std::istringstream in;
  std::ostringstream out, err;
  ChatState state;
  testing_support::TurnScript turns{server, 100};
};

// A scope answer that started a new turn: after the first answer the new
// turn is followed and printed in full; the project pick and the context
// left are told after an answer.
TEST_F(RunTurnTest, ScopeAnswerFollowsTheNewTurn) {
  // The context used is 150000 of 200000, so 50000 is left, which is the 25% looked for below.
  turns.script_turn(ScriptedTurn{
      .conversation = 7,
      .turn = 70,
      .steps = {{.state = "running",
                 .asks = {R"({"id":3,"kind":"scope","question":"범위?","options":["화면 A"]})"}},
                {.state = "done", .turn_extra = R"({"answer":{"summary":"범위를 물었습니다",
                     "actions":[{"kind":"project_pick","status":"card"}],
                     "context":{"used":150000,"window":200000}}})"}}});
  turns.script_turn(
      ScriptedTurn{.conversation = 7,
                   .turn = 71,
                   .created = false,
                   .steps = {{.state = "done",
                              .turn_extra = R"({"answer":{"summary":"화면 A 를 고쳤습니다"}})"}}});
  turns.reveal(70);
  // Turn 71 is scripted as not yet created; the answer to ask 3 is what starts it. The "1" typed
  // below is that answer.
  turns.answer_starts_turn(3, 71);
  in.str("1\n");
  Result<bool> r = run_turn(state, 7, 70);
  ASSERT_TRUE(r) << r.error().render();
  EXPECT_FALSE(*r);
  const std::string text = out.str();
  const size_t first = text.find("범위를 물었습니다\n");
  const size_t pick = text.find("  등록할 프로젝트를 ");
  const size_t context = text.find("  컨텍스트 남음 25% (150K / 200K)\n");
  const size_t scope = text.find("  그 범위로 새 요청을 만들었습니다.\n");
  const size_t second = text.find("화면 A 를 고쳤습니다\n");
  // Only the last position needs this check: npos is the largest size_t, so an earlier text that
  // is missing fails the chain of comparisons by itself.
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_TRUE(first < pick && pick < context && context < scope && scope < second) << text;
  EXPECT_FALSE(state.project_pick);  // the last turn had none
  EXPECT_EQ(state.last_run_state, "done");
}

TEST_F(RunTurnTest, StoppedTurnPrintsNoAnswer) {
  // The second step holds a finished answer on purpose: its text must not appear in the output,
  // and exactly one cancel must reach the server.
  turns.script_turn(ScriptedTurn{
      .conversation = 7,
      .turn = 70,
      .steps = {
          {.state = "running", .asks = {R"({"id":5,"kind":"approval","detail":{"cmd":"ls"}})"}},
          {.state = "done", .turn_extra = R"({"answer":{"summary":"끝"}})"}}});
  turns.reveal(70);
  // Nobody can answer and the refusal cannot be delivered: the turn is stopped.
  server.on("POST", "/api/namespaces/100/asks/(\\d+)/answer",
            testing_support::error_answer(500, "고장"));
  state.interactive = false;
  Result<bool> r = run_turn(state, 7, 70);
  ASSERT_TRUE(r) << r.error().render();
  EXPECT_TRUE(*r);
  EXPECT_EQ(out.str().find("끝"), std::string::npos) << out.str();
  EXPECT_EQ(turns.cancels(), 1u);
}

}  // namespace
}  // namespace orvo::chat
