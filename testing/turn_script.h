// Turns of a conversation scripted poll by poll, for tests of following a
// run: what each conversation request shows, the events, the asks that open
// and close, cancels that succeed or fail, and goal and scope turns that
// appear later. (testing/turn_routes.h runs turns from a worker instead.)
//
//   TestServer server;
//   TurnScript turns(server, 100);                  // namespace 100
//   turns.script_turn({.conversation = 7, .turn = 70, .steps = {
//       {.state = "queued", .turn_extra = R"({"wait":{"reason":"analysis"}})"},
//       {.state = "running", .events = {R"({"seq":1,"kind":"tool_call",...})"}},
//       {.state = "done", .turn_extra = R"({"answer":{"summary":"끝"}})"}}});
//   ... the client posts the message and follows turn 70 ...
//   EXPECT_EQ(turns.answers().size(), 1u);
//
// Routes (the namespace in the path must be the one given):
//   POST /api/namespaces/{ns}/turns      starts the next scripted turn whose
//        `created` is set; answers {"conversation_id", "turn_id"}; queued
//        turn_answers are given instead, one per request
//   GET  /api/namespaces/{ns}/conversations/{c}  {"conversation": {"id",
//        "title"}, "turns": [...], "goal": ...}; each request shows the
//        current step of every visible turn of the conversation, then moves
//        each on by one step (a step whose `until` is false, or, unless
//        told otherwise, while an ask is open, stays)
//   GET  /api/runs/{run}/events          {"events": [...]}: every event of
//        the steps shown so far
//   POST /api/namespaces/{ns}/turns/{t}/cancel  recorded; once one is
//        answered 2xx the turn shows "cancelled" at its next poll
//   POST /api/namespaces/{ns}/asks/{a}/answer   recorded; an open ask then
//        reads "answered" (409 "ask_closed" when it is not open); queued
//        answer_answers are given instead, one per request
// A turn of a goal becomes visible once the turn before it in the script has
// finished, when its `after_previous` is set.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "testing/server.h"

namespace testing_support {

struct TurnStep {
  std::string state{};                // "queued", "running", "done", ...
  std::string turn_extra{};           // JSON object text merged into the turn
  std::vector<std::string> events{};  // event objects added when the step is shown
  std::vector<std::string> asks{};    // ask objects opened when the step is shown
  std::string goal{};                 // the conversation's "goal" from this step on
  std::string title{};                // the conversation's title from this step on
  std::function<void()> on_show{};    // run once, when the step is first shown
  std::function<bool()> until{};      // the step stays while this is false
  bool wait_for_asks{true};           // the step stays while an ask is open
};

struct ScriptedTurn {
  int64_t conversation = 0;
  int64_t turn = 0;
  int64_t run = 0;      // 0: the turn id plus 1000
  bool created = true;  // started by POST .../turns (else: a goal or scope turn)
  bool after_previous = false;
  std::vector<TurnStep> steps{};
};

class TurnScript {
 public:
  TurnScript(TestServer& server, int64_t namespace_id);
  TurnScript(const TurnScript&) = delete;
  TurnScript& operator=(const TurnScript&) = delete;

  void script_turn(ScriptedTurn turn);
  // Makes a turn that was not created visible (a scope answer's new turn).
  void reveal(int64_t turn);
  void queue_turn_answer(Answer a);
  void queue_answer_answer(Answer a);
  void queue_cancel_answer(Answer a);
  // A cancel answered 2xx no longer ends the turn: the script goes on.
  void keep_running_after_cancel();
  // The reply of an answer to this ask carries {"turn_id": turn}, and the turn shows.
  void answer_starts_turn(int64_t ask, int64_t turn);

  std::vector<SeenRequest> turn_posts() const;
  // Every answer request: {"ask": id, "body": ..., "key": header value}.
  std::vector<remote::json::Value> answers() const;
  size_t cancels() const;
  // Waits until an ask has been answered (the body), or the timeout.
  std::optional<remote::json::Value> wait_answer(
      int64_t ask, std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  struct Live {
    ScriptedTurn script;
    size_t step = 0;  // the step shown next
    bool visible = false;
    bool shown = false;  // the current step was shown once
    bool cancelled = false;
    std::vector<remote::json::Value> events;
    std::map<int64_t, remote::json::Value> asks;  // by id, in id order
  };
  Answer on_turn_post(const SeenRequest& r);
  Answer on_conversation(int64_t conversation);
  Answer on_events(int64_t run);
  Answer on_cancel(int64_t turn, const SeenRequest& r);
  Answer on_answer(int64_t ask, const SeenRequest& r);
  remote::json::Value show(Live& live, std::vector<std::function<void()>>& hooks);
  bool finished(const Live& live) const;

  int64_t namespace_id_;
  mutable std::recursive_mutex mu_;  // `until` may ask this server
  std::condition_variable_any answered_;
  std::vector<Live> turns_;
  std::map<int64_t, std::string> goal_, title_;
  std::deque<Answer> turn_answers_, answer_answers_, cancel_answers_;
  std::map<int64_t, int64_t> ask_turns_;
  std::vector<SeenRequest> turn_posts_;
  std::vector<remote::json::Value> answers_;
  size_t cancels_ = 0;
  bool cancel_ends_turn_ = true;
};

}  // namespace testing_support
