/*
 * Runs the poll workers on the test thread against a scripted server and checks how many requests
 * they make, which waits they ask for and which events they post. A test sets the answers of a
 * route, calls a worker, then reads the server's request log, the recorded waits and the posted
 * events. The pacing from the fixture notes a wait instead of sleeping, so schedules are compared
 * exactly and take no time. Reading the posted events empties the channel, so a second run within
 * a test starts from none.
 */
#include "tui/work/pollers.h"

#include <gtest/gtest.h>

#include "tui/work/test_screen.h"

namespace tui {
namespace {

using namespace testing_support;
using std::chrono::milliseconds;

class Pollers : public test::ServerScreenTest {
 protected:
  // The closure writes into this fixture's waits through its this pointer, so a worker using it
  // must end before the test does. Nothing clears waits: two runs in one test would add up in the
  // same list.
  orvo::chat::Pacing recorded() {
    return {[this](milliseconds d) { waits.push_back(d); }, {}};
  }
  // The ids have to agree with the rest of the file: 100 and 55 are the ones in kConversation, and
  // 9 is the turn the scripted answers show or hold back.
  PollJob poll_job() { return {channel.first, client, 100, 55, 9, recorded()}; }
  std::vector<milliseconds> waits;
};

constexpr std::string_view kConversation = "/api/namespaces/100/conversations/55";

TEST_F(Pollers, AnActionPollWhoseTurnNeverShowsUpMakesSixRequests) {
  // The reads succeed but list turn 8 while the job looks for 9, so nothing is posted and the
  // limit on reads ends the poll.
  server.on("GET", std::string(kConversation), json_answer(R"({"turns":[{"id":8}]})"));
  action_poll_worker(poll_job());
  EXPECT_EQ(server.count("GET", kConversation), 6u);
  // One wait comes before each read: 600 + 5 * 1500 = 8100 ms for the whole poll.
  const std::vector<milliseconds> want = {milliseconds(600),  milliseconds(1500),
                                          milliseconds(1500), milliseconds(1500),
                                          milliseconds(1500), milliseconds(1500)};
  EXPECT_EQ(waits, want);
  EXPECT_TRUE(posted().empty());
}

TEST_F(Pollers, AnActionPollGoesOnOnlyWhileAnActionWorks) {
  server.on(
      "GET", std::string(kConversation),
      sequence(
          {json_answer(R"({"turns":[{"id":9,"answer":{"actions":[{"status":"working"}]}}]})"),
           json_answer(R"({"turns":[{"id":9,"answer":{"actions":[{"status":"Working"}]}}]})")}));
  action_poll_worker(poll_job());
  EXPECT_EQ(server.count("GET", kConversation), 2u) << "a capitalised status does not count";
  const std::vector<UiEvent> events = posted();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<ev::TurnRefreshed>(events[1]).turn.find("id")->as_unsigned(), 9u);

  // The new answer replaces the sequence, and clearing the log makes the count of 1 below belong
  // to this run alone.
  server.on("GET", std::string(kConversation), error_answer(500, "x"));
  server.clear_log();
  action_poll_worker(poll_job());
  EXPECT_EQ(server.count("GET", kConversation), 1u) << "a failed read ends the poll";
  EXPECT_TRUE(posted().empty());
}

TEST_F(Pollers, RunStatusPollsWhileRunningAndCutsTheError) {
  // Ten syllables six times are 60 characters but 180 bytes in UTF-8. Behind 190 x's, a cut at 200
  // characters leaves ten syllables; a cut at 200 bytes would leave three and a broken fourth.
  std::string hangul;
  for (int i = 0; i < 6; ++i) hangul += "가나다라마바사아자차";
  server.on(
      "GET", "/api/runs/7",
      sequence({json_answer(R"({"run":{"state":"running"}})"), json_answer(R"({"run":{}})"),
                json_answer(R"({"run":{"state":"failed","summary":{"elapsed_ms":4200,"error":")" +
                            std::string(190, 'x') + hangul + R"("}}})")}));
  run_status_worker(channel.first, client, 7, recorded());
  EXPECT_EQ(server.count("GET", "/api/runs/7"), 3u) << "a missing state is polled again";
  // Two waits for three reads: the first read is made at once, and nothing is waited for after
  // "failed".
  EXPECT_EQ(waits, (std::vector<milliseconds>{milliseconds(3000), milliseconds(3000)}));
  const std::vector<UiEvent> events = posted();
  ASSERT_EQ(events.size(), 3u);
  const auto& last = std::get<ev::RunStatus>(events[2]);
  EXPECT_EQ(last.state, "failed");
  EXPECT_TRUE(last.has_elapsed);
  EXPECT_EQ(last.elapsed_ms, 4200);
  EXPECT_EQ(last.error, std::string(190, 'x') + "가나다라마바사아자차")
      << "the first 200 of 250 characters, not bytes";
}

TEST_F(Pollers, ARunStatusThatCannotBeReadEndsNotRunning) {
  server.on("GET", "/api/runs/7", error_answer(502, "게이트웨이 오류"));
  run_status_worker(channel.first, client, 7, recorded());
  EXPECT_EQ(server.count("GET", "/api/runs/7"), 4u) << "tried again three times";
  const std::vector<UiEvent> events = posted();
  ASSERT_EQ(events.size(), 1u);
  const auto& status = std::get<ev::RunStatus>(events[0]);
  EXPECT_EQ(status.run_id, 7u);
  // An empty state or "running" would mean that the run is still going, so the test rules out both
  // without fixing the word.
  EXPECT_NE(status.state, "running");
  EXPECT_FALSE(status.state.empty());
  EXPECT_EQ(status.error, "진행 상태를 읽지 못했습니다: 게이트웨이 오류");
}

TEST_F(Pollers, APollerStopsOnceTheScreenHasGone) {
  server.on("GET", "/api/runs/7", json_answer(R"({"run":{"state":"running"}})"));
  // The receiver moves into the inner block and dies at its end, so the channel has lost its
  // reader before the worker starts.
  auto [tx, rx] = event_channel();
  { EventReceiver gone = std::move(rx); }
  run_status_worker(tx, client, 7, recorded());
  EXPECT_EQ(server.count("GET", "/api/runs/7"), 1u) << "a running run is not polled for nobody";
  EXPECT_TRUE(waits.empty());
}

TEST_F(Pollers, AGoalFollowUpPostsTheNextTurnOrTheGoal) {
  server.on(
      "GET", std::string(kConversation),
      json_answer(
          R"({"turns":[{"id":9},{"id":10,"options":{"goal":{"kind":"continue","round":2,"max":5}}}]})"));
  goal_followup_worker(poll_job());
  std::vector<UiEvent> events = posted();
  ASSERT_EQ(events.size(), 1u);
  const auto& followup = std::get<ev::GoalFollowup>(events[0]);
  EXPECT_EQ(followup.conversation_id, 55u);
  EXPECT_EQ(std::get<ev::NextTurn>(followup.result).turn_id, 10u);

  // A failed read gives a Notice in place of a GoalFollowup, and again just one event.
  server.on("GET", std::string(kConversation), error_answer(500, "고장"));
  goal_followup_worker(poll_job());
  events = posted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<ev::Notice>(events[0]).text, "목표 상태를 읽지 못했습니다: 고장");
}

}  // namespace
}  // namespace tui
