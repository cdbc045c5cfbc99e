/*
 * Tests starting a turn and waiting for the follow-up turn of a goal, both against a local test
 * server. The fixtures replace sleeping with callbacks that record or count the pauses, so retries
 * and a two-minute limit run without real delay. Each test first sets the server's replies, then
 * makes the call, then checks the result along with the requests or pauses it caused.
 */
#include "chat/turns.h"

#include <gtest/gtest.h>

#include "chat/goal_wait.h"
#include "chat/test_chat.h"
#include "runner/connect/link.h"

namespace orvo::chat {
namespace {

using remote::json::Value;

// Counts the notices and records the requested waits instead of sleeping, so a test can check the
// retry schedule exactly.
class TurnPost : public test::ServerTest {
 protected:
  int notices = 0;
  std::vector<std::chrono::seconds> waits;
  Result<TurnIds> post(std::optional<int64_t> conversation,
                       std::shared_ptr<connect::RunnerLink> runner = nullptr,
                       bool export_confirmed = false) {
    return create_turn(
        c, 100, "고쳐 줘", "m-1", export_confirmed, conversation, runner, [&] { ++notices; },
        [&](std::chrono::seconds s) { waits.push_back(s); });
  }
};

TEST_F(TurnPost, MembersAndRunnerKey) {
  server.on("POST", "/api/namespaces/100/turns",
            testing_support::json_answer(R"({"conversation_id":7,"turn_id":70})"));
  auto runner = std::make_shared<connect::RunnerLink>();
  // The link exists but has neither id nor key, so this request should carry an empty runner_id
  // and no key header.
  ASSERT_TRUE(post(std::nullopt, runner));  // not registered yet
  {
    // The id and the key have separate mutexes. The block releases both before the next post,
    // where create_turn reads the two fields.
    std::lock_guard l1(runner->id_mu), l2(runner->key_mu);
    runner->id = "r1";
    runner->key = "k1";
  }
  Result<TurnIds> ids = post(7, runner, true);
  ASSERT_TRUE(ids) << ids.error().render();
  EXPECT_EQ(ids->conversation_id, 7);
  EXPECT_EQ(ids->turn_id, 70);
  ASSERT_TRUE(post(std::nullopt));  // --vm: no runner at all

  const auto sent = server.requests("POST", "/api/namespaces/100/turns");
  ASSERT_EQ(sent.size(), 3u);
  // Comparing the whole body also proves what is absent: no conversation_id and no
  // export_confirmed. Members appear in key order.
  EXPECT_EQ(remote::json::to_compact_text(sent[0].json()),
            R"({"model":"m-1","runner_id":"","text":"고쳐 줘"})");
  EXPECT_FALSE(sent[0].has_header("X-Orvo-Runner-Key"));
  EXPECT_EQ(
      remote::json::to_compact_text(sent[1].json()),
      R"({"conversation_id":7,"export_confirmed":true,"model":"m-1","runner_id":"r1","text":"고쳐 줘"})");
  EXPECT_EQ(sent[1].header("X-Orvo-Runner-Key"), "k1");
  EXPECT_EQ(remote::json::to_compact_text(sent[2].json()), R"({"model":"m-1","text":"고쳐 줘"})");
  EXPECT_FALSE(sent[2].has_header("X-Orvo-Runner-Key"));
}

TEST_F(TurnPost, RestartingServerIsWaitedForWithOneNotice) {
  server.on("POST", "/api/namespaces/100/turns",
            testing_support::sequence(
                {testing_support::json_answer(R"({"detail":{"draining":true}})", 503),
                 testing_support::json_answer(R"({"detail":{"draining":true}})", 503),
                 testing_support::json_answer(R"({"conversation_id":7,"turn_id":70})")}));
  Result<TurnIds> ids = post(std::nullopt);
  ASSERT_TRUE(ids) << ids.error().render();
  EXPECT_EQ(notices, 1);
  // Two draining replies cause two waits, 2 s and then 4 s, before the third attempt succeeds.
  EXPECT_EQ(waits,
            (std::vector<std::chrono::seconds>{std::chrono::seconds(2), std::chrono::seconds(4)}));
}

TEST_F(TurnPost, RepliesWithoutIds) {
  // An id must be a JSON integer that fits int64_t: the string "7" and the fraction 1.5 are
  // refused. 9223372036854775808 is 2^63, one more than the largest int64_t.
  struct Case {
    const char* reply;
    const char* error;
  } cases[] = {
      {R"({"conversation_id":"7","turn_id":70})", "서버가 대화 id 를 주지 않았습니다"},
      {R"({"turn_id":70})", "서버가 대화 id 를 주지 않았습니다"},
      {R"({"conversation_id":7,"turn_id":1.5})", "서버가 turn id 를 주지 않았습니다"},
      {R"({"conversation_id":7,"turn_id":9223372036854775808})",
       "서버가 turn id 를 주지 않았습니다"},
  };
  for (const Case& c : cases) {
    server.on("POST", "/api/namespaces/100/turns", testing_support::json_answer(c.reply));
    Result<TurnIds> ids = post(std::nullopt);
    ASSERT_FALSE(ids) << c.reply;
    EXPECT_EQ(ids.error().render(), c.error);
  }
}

// Runs the wait on a fake clock. Each pause moves now forward by the requested time, so time
// passes only through pauses and their count is exact.
class GoalWaitTest : public test::ServerTest {
 protected:
  std::atomic<bool> stop{false};
  std::chrono::steady_clock::time_point now{};
  int pauses = 0;
  Result<GoalWait> wait() {
    return await_goal_followup(c, 100, 7, 70, stop,
                               Pacing{.sleep =
                                          [&](std::chrono::milliseconds d) {
                                            EXPECT_EQ(d, std::chrono::milliseconds(700));
                                            ++pauses;
                                            now += d;
                                          },
                                      .now = [&] { return now; }});
  }
  void conversation(std::string_view json) {
    server.on("GET", "/api/namespaces/100/conversations/7", testing_support::json_answer(json));
  }
};

// Turn 70 is the one being waited on. Turn 69 is older and 72 carries no goal options, so 73 is
// the follow-up. Its text takes round 2 and max 3 from those options.
TEST_F(GoalWaitTest, NextGoalTurnAfterTheLastOne) {
  conversation(R"({"goal":{"status":"active"},"turns":[
      {"id":69,"options":{"goal":{"kind":"continue","round":1,"max":3}}},
      {"id":70,"options":{"goal":{}}},
      {"id":72},
      {"id":73,"options":{"goal":{"kind":"continue","round":2,"max":3}}}]})");
  Result<GoalWait> r = wait();
  ASSERT_TRUE(r);
  const auto* next = std::get_if<NextGoalTurn>(&*r);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->turn_id, 73);
  EXPECT_EQ(next->text, "목표 이어 가기 2/3");
}

TEST_F(GoalWaitTest, EndsWhenTheGoalIsNoLongerActive) {
  conversation(R"({"goal":{"status":"paused"},"turns":[{"id":70}]})");
  Result<GoalWait> r = wait();
  ASSERT_TRUE(r);
  EXPECT_EQ(remote::json::to_compact_text(*std::get<GoalEnded>(*r).goal), R"({"status":"paused"})");
  // The first reply already settles the outcome, so nothing is slept.
  EXPECT_EQ(pauses, 0);

  conversation(R"({"goal":null})");
  r = wait();
  ASSERT_TRUE(r);
  // A null goal also ends the wait, but then GoalEnded holds no goal value.
  EXPECT_FALSE(std::get<GoalEnded>(*r).goal);
}

TEST_F(GoalWaitTest, ActiveGoalWithoutANewTurnGivesUpAfter120Seconds) {
  conversation(R"({"goal":{"status":"active"},"turns":[{"id":70}]})");
  Result<GoalWait> r = wait();
  ASSERT_TRUE(r);
  // Giving up is reported as GoalEnded inside a successful result, not as an error.
  EXPECT_TRUE(std::holds_alternative<GoalEnded>(*r));
  // After 171 pauses (119.7 s) it still waits once more; at 120.4 s it gives up.
  EXPECT_EQ(pauses, 172);
}

TEST_F(GoalWaitTest, StopAndErrors) {
  conversation(R"({"goal":{"status":"active"},"turns":[]})");
  // With the goal still active, only the flag can end this wait before its first pause, and it
  // does so without an error.
  stop = true;
  Result<GoalWait> r = wait();
  ASSERT_TRUE(r);
  EXPECT_EQ(pauses, 0);

  server.on("GET", "/api/namespaces/100/conversations/7",
            testing_support::error_answer(500, "고장"));
  // stop is still set here, yet the server's error comes back: the flag does not keep the
  // conversation from being requested.
  r = wait();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().render(), "고장");
}

}  // namespace
}  // namespace orvo::chat
