// Turns on the test server: the chat posts a message as a turn, follows it
// through the conversation's detail and the run's events, and may cancel it.
//
//   TestServer server;
//   TurnServer turns(server, 100);
//   turns.set_worker([](TurnServer::Work& w) {          // runs on its own thread
//     w.event(R"({"kind":"tool_call","tool":"read","args":{"act":{"screen":"읽기 a.txt"}}})");
//     return json::parse(R"({"summary":"다 했습니다"})").value();   // the turn's answer
//   });
//   ... `orvo chat --plain` sends "hi" ...
//   EXPECT_EQ(turns.bodies()[0].find("text")->as_string(), "hi");
//
// Routes: POST /api/namespaces/{ns}/turns answers {"conversation_id",
// "turn_id"} (a new conversation from 3 on when none is named; turns count
// from 31); GET /api/namespaces/{ns}/conversations/{id} answers
// {"conversation": {"id", "title"}, "turns": [...]}; GET /api/runs/{id}/events
// the events the worker published; POST .../turns/{id}/cancel marks the turn
// "cancelled" and wakes a worker waiting in Work::wait_cancel. Without a
// worker a turn ends "done" at once with the answer {"summary": "완료했습니다."};
// with hold() turns stay "running" until they are cancelled. Its end stops
// the server, whose routes point at it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/json/json.h"
#include "testing/server.h"

namespace testing_support {

class TurnServer {
 public:
  class Work {
   public:
    int64_t turn() const { return turn_; }
    const std::string& text() const { return text_; }
    // Publishes one event of the turn's run.
    void event(std::string_view event_json);
    // Waits until the turn is cancelled; false when the server stops first.
    bool wait_cancel();
    // The state the turn ends in once the worker returns ("done" unless set).
    void end_as(std::string state) { end_state_ = std::move(state); }

   private:
    friend class TurnServer;
    Work(TurnServer& owner, int64_t turn, std::string text)
        : owner_(owner), turn_(turn), text_(std::move(text)) {}
    TurnServer& owner_;
    int64_t turn_;
    std::string text_;
    std::string end_state_ = "done";
  };
  using Worker = std::function<remote::json::Value(Work&)>;

  TurnServer(TestServer& server, int64_t namespace_id);
  ~TurnServer();
  TurnServer(const TurnServer&) = delete;
  TurnServer& operator=(const TurnServer&) = delete;

  void set_worker(Worker worker);
  void hold();
  std::vector<remote::json::Value> bodies() const;
  size_t cancels() const;

 private:
  struct Turn {
    int64_t id = 0;
    int64_t conversation = 0;
    std::string text;
    std::string state = "running";
    remote::json::Value answer;
    std::vector<remote::json::Value> events;
  };
  Answer on_post(const SeenRequest& r);
  Answer on_conversation(int64_t id) const;
  Answer on_events(int64_t run) const;
  Answer on_cancel(int64_t turn);
  void finish(int64_t turn, const std::string& state, remote::json::Value answer);

  TestServer& server_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool held_ = false;
  Worker worker_;
  std::vector<Turn> turns_;
  std::vector<remote::json::Value> bodies_;
  size_t cancels_ = 0;
  int64_t next_conversation_ = 3;
  std::vector<std::thread> threads_;
};

}  // namespace testing_support
