/*
 * Plays back turns written in advance, moving them along as the client polls. Turns are scripted
 * first and stay hidden until a post, reveal(), an answered ask or the end of the previous turn
 * makes them visible. Each read of a conversation shows the current step of its visible turns and
 * then advances those that have nothing to wait for. Queued replies take the place of the normal
 * ones, one per request, in order. The script and the recorded requests are shared under mu_, and
 * answered_ wakes a test waiting for an answer.
 */
#include "testing/turn_script.h"

#include <algorithm>

namespace testing_support {

namespace json = remote::json;

namespace {

json::Value parse_or(std::string_view text, json::Value fallback) {
  if (text.empty()) return fallback;
  return json::parse(text).value();
}

bool final_state(std::string_view s) {
  return s == "done" || s == "failed" || s == "cancelled";
}

}  // namespace

TurnScript::TurnScript(TestServer& server, int64_t namespace_id) : namespace_id_(namespace_id) {
  const std::string ns = "/api/namespaces/" + std::to_string(namespace_id);
  server.on("POST", ns + "/turns", [this](const SeenRequest& r) { return on_turn_post(r); });
  server.on("GET", ns + "/conversations/(\\d+)",
            [this](const SeenRequest& r) { return on_conversation(std::stoll(r.captures[0])); });
  server.on("GET", "/api/runs/(\\d+)/events",
            [this](const SeenRequest& r) { return on_events(std::stoll(r.captures[0])); });
  server.on("POST", ns + "/turns/(\\d+)/cancel",
            [this](const SeenRequest& r) { return on_cancel(std::stoll(r.captures[0]), r); });
  server.on("POST", ns + "/asks/(\\d+)/answer",
            [this](const SeenRequest& r) { return on_answer(std::stoll(r.captures[0]), r); });
}

void TurnScript::script_turn(ScriptedTurn turn) {
  std::lock_guard lock(mu_);
  // Without a run of its own, turn 31 gets run 1031.
  if (turn.run == 0) turn.run = turn.turn + 1000;
  Live live;
  live.script = std::move(turn);
  turns_.push_back(std::move(live));
}

void TurnScript::reveal(int64_t turn) {
  std::lock_guard lock(mu_);
  for (Live& l : turns_) {
    if (l.script.turn == turn) l.visible = true;
  }
}

void TurnScript::queue_turn_answer(Answer a) {
  std::lock_guard lock(mu_);
  turn_answers_.push_back(std::move(a));
}

void TurnScript::queue_answer_answer(Answer a) {
  std::lock_guard lock(mu_);
  answer_answers_.push_back(std::move(a));
}

void TurnScript::queue_cancel_answer(Answer a) {
  std::lock_guard lock(mu_);
  cancel_answers_.push_back(std::move(a));
}

void TurnScript::keep_running_after_cancel() {
  std::lock_guard lock(mu_);
  cancel_ends_turn_ = false;
}

void TurnScript::answer_starts_turn(int64_t ask, int64_t turn) {
  std::lock_guard lock(mu_);
  ask_turns_[ask] = turn;
}

std::vector<SeenRequest> TurnScript::turn_posts() const {
  std::lock_guard lock(mu_);
  return turn_posts_;
}

std::vector<json::Value> TurnScript::answers() const {
  std::lock_guard lock(mu_);
  return answers_;
}

size_t TurnScript::cancels() const {
  std::lock_guard lock(mu_);
  return cancels_;
}

// An answer that arrived before the call is found at once. If the ask was answered more than once,
// the last body recorded wins; on timeout the result is empty.
std::optional<json::Value> TurnScript::wait_answer(int64_t ask, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  std::optional<json::Value> found;
  answered_.wait_for(lock, timeout, [&] {
    for (const json::Value& a : answers_) {
      if (a.find("ask")->as_unsigned() == static_cast<uint64_t>(ask)) found = *a.find("body");
    }
    return found.has_value();
  });
  return found;
}

Answer TurnScript::on_turn_post(const SeenRequest& r) {
  std::lock_guard lock(mu_);
  turn_posts_.push_back(r);
  // A queued reply uses up no scripted turn: the next post without one still reveals the first
  // hidden turn marked created.
  if (!turn_answers_.empty()) {
    Answer a = std::move(turn_answers_.front());
    turn_answers_.pop_front();
    return a;
  }
  for (Live& l : turns_) {
    if (!l.script.created || l.visible) continue;
    l.visible = true;
    json::Object o;
    o.put("conversation_id", l.script.conversation);
    o.put("turn_id", l.script.turn);
    return value_answer(json::Value(std::move(o)));
  }
  return error_answer(500, "no scripted turn left");
}

// The last step must have been shown, not just reached, and must carry a final state. A turn that
// was cancelled counts as finished whatever its steps say.
bool TurnScript::finished(const Live& live) const {
  if (live.cancelled) return true;
  const std::vector<TurnStep>& steps = live.script.steps;
  return live.shown && !steps.empty() && live.step + 1 >= steps.size() &&
         final_state(steps.back().state);
}

// Builds the turn's JSON for its current step, then moves to the next one, so a change is seen one
// read later. With steps "running" and "done", the first read returns "running" and sets step to
// 1; the second returns "done" and stays there. The caller holds mu_ and makes sure that steps is
// not empty, as steps.size() - 1 would wrap around.
json::Value TurnScript::show(Live& live, std::vector<std::function<void()>>& hooks) {
  const std::vector<TurnStep>& steps = live.script.steps;
  const TurnStep& step = steps[std::min(live.step, steps.size() - 1)];
  const int64_t conv = live.script.conversation;
  // Events, asks, goal, title and hook take effect once per step, however often a waiting step is
  // read again. A cancelled turn adds none of them.
  if (!live.shown && !live.cancelled) {
    live.shown = true;
    for (const std::string& e : step.events) live.events.push_back(json::parse(e).value());
    for (const std::string& a : step.asks) {
      json::Value ask = json::parse(a).value();
      // Later code reads the state of each ask without checking that it exists, so it is filled in
      // here.
      if (!ask.find("state")) ask.as_object().put("state", "open");
      live.asks[ask.find("id")->as_unsigned()] = std::move(ask);
    }
    // Goal and title belong to the conversation and last until another step sets a new one.
    if (!step.goal.empty()) goal_[conv] = step.goal;
    if (!step.title.empty()) title_[conv] = step.title;
    if (step.on_show) hooks.push_back(step.on_show);
  }
  json::Value turn = parse_or(step.turn_extra, json::Value(json::Object()));
  json::Object& o = turn.as_object();
  const std::string state = live.cancelled ? "cancelled" : step.state;
  o.put("id", live.script.turn);
  o.put("state", state);
  // A queued turn has no run yet, so the client gets no run_id.
  if (state != "queued") o.put("run_id", live.script.run);
  json::Array asks;
  for (const auto& [id, ask] : live.asks) asks.push_back(ask);
  o.put("asks", std::move(asks));
  // Move on unless the step waits for something.
  bool stay = step.until && !step.until();
  // Asks from earlier steps count too: while one of them is open, a step with wait_for_asks stays.
  for (const auto& [id, ask] : live.asks) {
    if (step.wait_for_asks && ask.find("state")->as_string() == "open") stay = true;
  }
  if (!stay && live.step + 1 < steps.size()) {
    ++live.step;
    live.shown = false;
  }
  return turn;
}

Answer TurnScript::on_conversation(int64_t conversation) {
  std::vector<std::function<void()>> hooks;
  json::Value reply;
  {
    std::lock_guard lock(mu_);
    // This runs before any turn is shown, so a follow-up turn appears on the read after the one
    // that showed its predecessor's last step. The loop starts at 1 because the first turn has no
    // predecessor.
    for (size_t i = 1; i < turns_.size(); ++i) {
      if (turns_[i].script.after_previous && !turns_[i].visible && finished(turns_[i - 1])) {
        turns_[i].visible = true;
      }
    }
    json::Array list;
    for (Live& l : turns_) {
      if (l.visible && l.script.conversation == conversation && !l.script.steps.empty()) {
        list.push_back(show(l, hooks));
      }
    }
    json::Object conv;
    conv.put("id", conversation);
    conv.put("title", title_[conversation]);
    json::Object o;
    o.put("conversation", std::move(conv));
    o.put("turns", std::move(list));
    o.put("goal", parse_or(goal_[conversation], json::Value()));
    reply = json::Value(std::move(o));
  }
  // Hooks run once mu_ is released, so they may call methods such as reveal() that lock it, and
  // they finish before the client gets this reply.
  for (const auto& hook : hooks) hook();
  return value_answer(reply);
}

Answer TurnScript::on_events(int64_t run) {
  std::lock_guard lock(mu_);
  for (const Live& l : turns_) {
    if (l.script.run != run) continue;
    json::Object o;
    // Sends the events of the steps shown so far, from the first one on, not just the new ones.
    o.put("events", l.events);
    return value_answer(json::Value(std::move(o)));
  }
  return error_answer(404, "no such run");
}

Answer TurnScript::on_cancel(int64_t turn, const SeenRequest&) {
  std::lock_guard lock(mu_);
  ++cancels_;
  Answer a = json_answer("{}");
  if (!cancel_answers_.empty()) {
    a = std::move(cancel_answers_.front());
    cancel_answers_.pop_front();
  }
  // The reply decides whether the cancel counts: 204 / 100 is 2 and ends the turn, while 409 / 100
  // is 4 and leaves it as it was.
  if (a.status / 100 == 2 && cancel_ends_turn_) {
    for (Live& l : turns_) {
      if (l.script.turn == turn) l.cancelled = true;
    }
  }
  return a;
}

Answer TurnScript::on_answer(int64_t ask, const SeenRequest& r) {
  std::lock_guard lock(mu_);
  json::Object record;
  record.put("ask", ask);
  record.put("body", r.json());
  record.put("key", r.header("X-Orvo-Runner-Key"));
  // Recorded before the reply is chosen, so wait_answer also sees answers that are refused.
  answers_.push_back(json::Value(std::move(record)));
  answered_.notify_all();
  // A queued reply leaves the ask as it was, so a step waiting for it keeps waiting.
  if (!answer_answers_.empty()) {
    Answer a = std::move(answer_answers_.front());
    answer_answers_.pop_front();
    return a;
  }
  for (Live& l : turns_) {
    // An ask is known here once its step has been shown; before that it gets the same 409 as an
    // unknown one.
    auto it = l.asks.find(ask);
    if (it == l.asks.end()) continue;
    if (it->second.find("state")->as_string() != "open") {
      return error_answer(409, "이미 답한 질문입니다", "ask_closed");
    }
    it->second.as_object().put("state", "answered");
    json::Object reply;
    // When answer_starts_turn linked this ask to a turn, the reply names that turn and the next
    // read of its conversation can include it.
    if (auto t = ask_turns_.find(ask); t != ask_turns_.end()) {
      reply.put("turn_id", t->second);
      for (Live& other : turns_) {
        if (other.script.turn == t->second) other.visible = true;
      }
    }
    return value_answer(json::Value(std::move(reply)));
  }
  return error_answer(409, "없는 질문입니다", "ask_closed");
}

}  // namespace testing_support
