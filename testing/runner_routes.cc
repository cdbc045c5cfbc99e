/*
 * Plays the agent's side of the runner API on a TestServer, with handlers that run on the server's
 * threads while the test thread queues jobs and waits for replies. All shared state sits under
 * mu_, and changed_ wakes both held polls and waiting tests. A registration issues the id and key
 * that later requests must carry. Queued jobs leave with the next accepted poll, and posted
 * results are kept for wait_result. In the register, poll and results handlers a scripted answer
 * is taken before any other check, so it goes out whatever credentials the request has.
 */
#include "testing/runner_routes.h"

#include <utility>

namespace testing_support {

namespace json = remote::json;

ScriptedAgent::ScriptedAgent(TestServer& server, std::chrono::milliseconds hold)
    : server_(server), hold_(hold) {
  server.on("POST", "/api/runners", [this](const SeenRequest& r) { return on_register(r); });
  server.on("GET", "/api/runners/([^/]+)/jobs",
            [this](const SeenRequest& r) { return on_poll(r); });
  server.on("POST", "/api/runners/([^/]+)/results",
            [this](const SeenRequest& r) { return on_results(r); });
  server.on("DELETE", "/api/runners/([^/]+)", [this](const SeenRequest& r) {
    std::lock_guard lock(mu_);
    return known(r) ? json_answer("{}") : error_answer(404, "unknown runner");
  });
}

ScriptedAgent::~ScriptedAgent() {
  server_.stop();
}

void ScriptedAgent::queue_job(std::string_view job_json) {
  std::lock_guard lock(mu_);
  jobs_.push_back(json::parse(job_json).value());
  changed_.notify_all();
}

void ScriptedAgent::set_mode_hint(std::string hint) {
  std::lock_guard lock(mu_);
  // The hint is not used up: it goes out with each later job answer until it is changed or set to
  // empty.
  mode_hint_ = std::move(hint);
}

void ScriptedAgent::script_poll(Answer answer) {
  std::lock_guard lock(mu_);
  poll_script_.push_back(std::move(answer));
  changed_.notify_all();
}

void ScriptedAgent::script_register(Answer answer) {
  std::lock_guard lock(mu_);
  register_script_.push_back(std::move(answer));
}

void ScriptedAgent::script_results(Answer answer) {
  std::lock_guard lock(mu_);
  results_script_.push_back(std::move(answer));
}

void ScriptedAgent::forget_runner() {
  std::lock_guard lock(mu_);
  forgotten_ = true;
  changed_.notify_all();
}

// The counter alone decides which credentials are current. After two registrations only "r2" with
// "k2" passes, and "r1" is unknown. A missing key header reads as "", which equals no issued key.
bool ScriptedAgent::known(const SeenRequest& r) const {
  return registrations_ > 0 && !r.captures.empty() &&
         r.captures[0] == "r" + std::to_string(registrations_) &&
         r.header("X-Orvo-Runner-Key") == "k" + std::to_string(registrations_);
}

Answer ScriptedAgent::on_register(const SeenRequest& r) {
  std::lock_guard lock(mu_);
  // The body is kept even when a scripted answer follows, so there can be more bodies than
  // registrations.
  registration_bodies_.push_back(r.body);
  if (!register_script_.empty()) {
    // A scripted answer leaves registrations_ alone: no new id is issued and the earlier
    // credentials stay current.
    Answer a = std::move(register_script_.front());
    register_script_.pop_front();
    return a;
  }
  ++registrations_;
  forgotten_ = false;
  changed_.notify_all();
  json::Object o;
  o.put("runner_id", "r" + std::to_string(registrations_));
  o.put("key", "k" + std::to_string(registrations_));
  return value_answer(json::Value(std::move(o)));
}

Answer ScriptedAgent::on_poll(const SeenRequest& r) {
  std::unique_lock lock(mu_);
  // Counted before anything else, so scripted and refused polls count too.
  ++polls_;
  if (!poll_script_.empty()) {
    Answer a = std::move(poll_script_.front());
    poll_script_.pop_front();
    return a;
  }
  if (forgotten_ || !known(r)) return error_answer(404, "unknown runner");
  // A runner registered again while the poll was held (perhaps by another
  // process) gets no jobs here.
  changed_.wait_for(lock, hold_, [&] { return !jobs_.empty() || forgotten_ || !known(r); });
  // The wait gives up mu_, so the credentials may have gone stale meanwhile. Checking before jobs_
  // is emptied keeps the jobs for the runner's next accepted poll.
  if (forgotten_ || !known(r)) return error_answer(404, "unknown runner");
  json::Object o;
  // Each job is handed out once. When the hold ends with nothing queued, the answer is still a
  // success, with an empty "jobs" array.
  json::Array jobs(jobs_.begin(), jobs_.end());
  jobs_.clear();
  o.put("jobs", std::move(jobs));
  if (!mode_hint_.empty()) o.put("mode", mode_hint_);
  return value_answer(json::Value(std::move(o)));
}

Answer ScriptedAgent::on_results(const SeenRequest& r) {
  std::lock_guard lock(mu_);
  if (!results_script_.empty()) {
    Answer a = std::move(results_script_.front());
    results_script_.pop_front();
    return a;
  }
  if (!known(r)) return error_answer(404, "unknown runner");
  json::Value body = r.json();
  // A body without a "results" array adds nothing and is still answered with {}.
  if (const json::Value* list = body.find("results"); list && list->is_array()) {
    for (const json::Value& one : list->as_array()) results_.push_back(one);
  }
  changed_.notify_all();
  return json_answer("{}");
}

std::optional<json::Value> ScriptedAgent::wait_result(uint64_t id,
                                                      std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  std::optional<json::Value> found;
  changed_.wait_for(lock, timeout, [&] {
    // Each wake-up scans all the results again under mu_. Results are not removed, so the same id
    // can be waited for twice, and with duplicates the first to arrive wins.
    for (const json::Value& one : results_) {
      const json::Value* i = one.find("id");
      // The kind is checked before as_unsigned, so ids of other kinds are passed over.
      if (i && i->kind() == json::Kind::Unsigned && i->as_unsigned() == id) {
        found = *one.find("reply");
        return true;
      }
    }
    return false;
  });
  return found;
}

bool ScriptedAgent::wait_registrations(size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, timeout, [&] { return registrations_ >= n; });
}

std::vector<json::Value> ScriptedAgent::results() const {
  std::lock_guard lock(mu_);
  return results_;
}

std::vector<std::string> ScriptedAgent::registration_bodies() const {
  std::lock_guard lock(mu_);
  return registration_bodies_;
}

size_t ScriptedAgent::registrations() const {
  std::lock_guard lock(mu_);
  return registrations_;
}

size_t ScriptedAgent::polls() const {
  std::lock_guard lock(mu_);
  return polls_;
}

std::string ScriptedAgent::current_key() const {
  std::lock_guard lock(mu_);
  return registrations_ ? "k" + std::to_string(registrations_) : "";
}

std::string ScriptedAgent::current_id() const {
  std::lock_guard lock(mu_);
  return registrations_ ? "r" + std::to_string(registrations_) : "";
}

}  // namespace testing_support
