/*
 * Keeps turns in memory and serves them over the test server's routes. A posted message becomes a
 * Turn, which either ends at once, stays running, or is handed to a worker on a thread of its own;
 * later requests read its state, answer and events. The handlers and worker threads share these
 * records under mu_, and changed_ wakes workers waiting for a cancel or for the end.
 */
#include "testing/turn_routes.h"

namespace testing_support {
namespace {

namespace json = remote::json;

// A missing member, or one that is not an unsigned number, gives the fallback.
int64_t int_member(const json::Value& v, std::string_view name, int64_t otherwise) {
  const json::Value* m = v.find(name);
  if (m && m->kind() == json::Kind::Unsigned) return static_cast<int64_t>(m->as_unsigned());
  return otherwise;
}

}  // namespace

void TurnServer::Work::event(std::string_view event_json) {
  std::lock_guard lock(owner_.mu_);
  for (Turn& t : owner_.turns_) {
    if (t.id != turn_) continue;
    json::Value e = json::parse(event_json).value();
    // seq counts from 1 within the turn: the event added after two others gets 3.
    e.as_object().put("seq", t.events.size() + 1);
    t.events.push_back(std::move(e));
  }
}

bool TurnServer::Work::wait_cancel() {
  std::unique_lock lock(owner_.mu_);
  owner_.changed_.wait(lock, [&] {
    if (owner_.stopping_) return true;
    for (const Turn& t : owner_.turns_) {
      if (t.id == turn_) return t.state == "cancelled";
    }
    return false;
  });
  // Shutdown wins: if the turn was cancelled and the server is stopping too, the result is false.
  return !owner_.stopping_;
}

TurnServer::TurnServer(TestServer& server, int64_t namespace_id) : server_(server) {
  const std::string ns = "/api/namespaces/" + std::to_string(namespace_id);
  server.on("POST", ns + "/turns", [this](const SeenRequest& r) { return on_post(r); });
  server.on("GET", ns + "/conversations/(\\d+)",
            [this](const SeenRequest& r) { return on_conversation(std::stoll(r.captures[0])); });
  server.on("GET", "/api/runs/(\\d+)/events",
            [this](const SeenRequest& r) { return on_events(std::stoll(r.captures[0])); });
  server.on("POST", ns + "/turns/(\\d+)/cancel",
            [this](const SeenRequest& r) { return on_cancel(std::stoll(r.captures[0])); });
}

// The order matters. The server stops first because its handlers use this object and on_post can
// add threads. Setting stopping_ then releases workers blocked in wait_cancel, and the joins wait
// until each worker has returned, so a worker that loops without wait_cancel must end by itself.
TurnServer::~TurnServer() {
  server_.stop();
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void TurnServer::set_worker(Worker worker) {
  std::lock_guard lock(mu_);
  worker_ = std::move(worker);
}

void TurnServer::hold() {
  std::lock_guard lock(mu_);
  held_ = true;
}

std::vector<json::Value> TurnServer::bodies() const {
  std::lock_guard lock(mu_);
  return bodies_;
}

size_t TurnServer::cancels() const {
  std::lock_guard lock(mu_);
  return cancels_;
}

void TurnServer::finish(int64_t turn, const std::string& state, json::Value answer) {
  {
    std::lock_guard lock(mu_);
    for (Turn& t : turns_) {
      // A turn cancelled in the meantime keeps that state, and the worker's answer is dropped.
      if (t.id == turn && t.state == "running") {
        t.state = state;
        t.answer = std::move(answer);
      }
    }
  }
  changed_.notify_all();
}

Answer TurnServer::on_post(const SeenRequest& r) {
  const json::Value body = r.json();
  std::lock_guard lock(mu_);
  bodies_.push_back(body);
  Turn t;
  // Turns are never removed, so the ids stay unique: the first is 31, the second 32.
  t.id = 31 + static_cast<int64_t>(turns_.size());
  t.conversation = int_member(body, "conversation_id", 0);
  if (t.conversation == 0) t.conversation = next_conversation_++;
  const json::Value* text = body.find("text");
  t.text = text && text->is_string() ? text->as_string() : "";
  if (worker_) {
    // The thread may run before its turn is in turns_, but mu_ is held until after the push_back
    // below, so event(), wait_cancel() and finish() find the turn. The id, text and worker are
    // copied because t is moved away and set_worker may replace worker_.
    threads_.emplace_back([this, id = t.id, text = t.text, worker = worker_] {
      Work work(*this, id, text);
      json::Value answer = worker(work);
      finish(id, work.end_state_, std::move(answer));
    });
  } else if (!held_) {
    t.state = "done";
    json::Object answer;
    answer.put("summary", "완료했습니다.");
    t.answer = std::move(answer);
  }
  json::Object reply;
  reply.put("conversation_id", t.conversation);
  reply.put("turn_id", t.id);
  turns_.push_back(std::move(t));
  return value_answer(reply);
}

Answer TurnServer::on_conversation(int64_t id) const {
  std::lock_guard lock(mu_);
  json::Array turns;
  std::string title;
  for (const Turn& t : turns_) {
    if (t.conversation != id) continue;
    if (title.empty()) title = t.text;
    json::Object o;
    o.put("id", t.id);
    o.put("seq", t.id);
    o.put("state", t.state);
    o.put("text", t.text);
    // A run's id is its turn's id plus 1000, so turn 31 has run 1031; on_events relies on the same
    // sum.
    o.put("run_id", t.id + 1000);
    if (t.state != "running") o.put("answer", t.answer);
    turns.emplace_back(std::move(o));
  }
  json::Object conversation;
  conversation.put("id", id);
  conversation.put("title", title);
  json::Object reply;
  reply.put("conversation", std::move(conversation));
  reply.put("turns", std::move(turns));
  return value_answer(reply);
}

Answer TurnServer::on_events(int64_t run) const {
  std::lock_guard lock(mu_);
  json::Array events;
  for (const Turn& t : turns_) {
    // An unknown run gets an empty list, not an error.
    if (t.id + 1000 == run) events = json::Array(t.events.begin(), t.events.end());
  }
  json::Object reply;
  reply.put("events", std::move(events));
  return value_answer(reply);
}

Answer TurnServer::on_cancel(int64_t turn) {
  {
    std::lock_guard lock(mu_);
    // Counts requests, including those for turns that are unknown or already over.
    ++cancels_;
    for (Turn& t : turns_) {
      if (t.id == turn && t.state == "running") t.state = "cancelled";
    }
  }
  changed_.notify_all();
  return json_answer("{}");
}

}  // namespace testing_support
