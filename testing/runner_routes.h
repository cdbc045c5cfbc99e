// The runner's side of the test server: a scripted agent that answers the
// runner API on a TestServer and lets a test talk to the runner as the
// server would.
//
//   TestServer server;
//   ScriptedAgent agent(server);
//   ... start the runner's poll loop against server.url() ...
//   agent.queue_job(R"({"id":1,"op":"notice","text":"hi"})");
//   json::Value reply = agent.wait_result(1).value();   // the job's reply
//
// Routes: POST /api/runners issues runner ids "r1", "r2", ... with keys
// "k1", "k2", ...; GET /api/runners/{id}/jobs holds the poll open until a job
// is queued or the hold ends, then answers {"jobs": [...], "mode": ...};
// POST /api/runners/{id}/results collects each result; DELETE
// /api/runners/{id} counts detaches. A request whose runner id or key is not
// the latest issued is answered 404. Scripted answers (a status, a body)
// replace the normal answer of a route for as many requests as are queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "testing/server.h"

namespace testing_support {

class ScriptedAgent {
 public:
  explicit ScriptedAgent(TestServer& server,
                         std::chrono::milliseconds hold = std::chrono::milliseconds(300));
  // Stops the server: its routes point at this agent.
  ~ScriptedAgent();
  ScriptedAgent(const ScriptedAgent&) = delete;
  ScriptedAgent& operator=(const ScriptedAgent&) = delete;

  // A job object as the poll answer carries it (any JSON, even unreadable).
  void queue_job(std::string_view job_json);
  // The "mode" member of the next poll answers (empty: none).
  void set_mode_hint(std::string hint);
  // Answers given instead of the normal ones, in order, one per request.
  void script_poll(Answer answer);
  void script_register(Answer answer);
  void script_results(Answer answer);
  // The runner is forgotten: polls answer 404 until it registers again.
  void forget_runner();

  // The reply of a job once its result arrived, or none after the timeout.
  std::optional<remote::json::Value> wait_result(
      uint64_t id, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until at least n registrations were answered.
  bool wait_registrations(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Every result received, in arrival order: {"id", "reply"} objects.
  std::vector<remote::json::Value> results() const;
  std::vector<std::string> registration_bodies() const;
  size_t registrations() const;
  size_t polls() const;
  std::string current_key() const;
  std::string current_id() const;

 private:
  Answer on_register(const SeenRequest& r);
  Answer on_poll(const SeenRequest& r);
  Answer on_results(const SeenRequest& r);
  bool known(const SeenRequest& r) const;  // under mu_

  TestServer& server_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::chrono::milliseconds hold_;
  std::deque<remote::json::Value> jobs_;
  std::string mode_hint_;
  std::deque<Answer> poll_script_, register_script_, results_script_;
  std::vector<remote::json::Value> results_;
  std::vector<std::string> registration_bodies_;
  size_t registrations_ = 0;
  size_t polls_ = 0;
  bool forgotten_ = false;
};

}  // namespace testing_support
