/*
 * Polls a conversation on the server and turns what is new since the last poll into events for a
 * callback, until the turn ends. Each round takes the stop flag, reads the conversation, reports
 * title, queue and run, then the run's events, then the asks. The final state is tested last, so
 * news that arrives together with the end is still reported. One object per follow remembers what
 * was reported, which keeps later polls from repeating it. A failed read of the conversation ends
 * the follow, while a failed read of the events is passed over.
 */
#include "chat/follow.h"

#include <unordered_set>

#include "base/utf8.h"
#include "chat/context_text.h"
#include "chat/json_read.h"
#include "client/retry.h"

namespace orvo::chat {
namespace {

using remote::json::Value;

constexpr auto kPollPause = std::chrono::milliseconds(700);

// A missing path and a value that is not a string both give the empty string.
std::string text_at(const Value& v, std::string_view path) {
  const Value* at = json_at(v, path);
  return at && at->is_string() ? at->as_string() : std::string();
}

// The step's screen text: "/args/act/screen", else "/args/act/text".
std::optional<std::string> screen_text(const Value& event) {
  // The first path that holds a string wins, even an empty one; nullopt means that neither does.
  for (std::string_view path : {"/args/act/screen", "/args/act/text"}) {
    const Value* at = json_at(event, path);
    if (at && at->is_string()) return at->as_string();
  }
  return std::nullopt;
}

// A browser ask becomes a question that must be answered, its command and
// page written under the question.
Value browser_question(const Value& ask) {
  // The ask is read-only here, so the changes go into a copy and its other fields, such as the id,
  // stay available to the listener.
  Value copy = ask;
  std::string question = json_str_field(ask, "question") + "\n  " + text_at(ask, "/detail/cmd");
  const std::string url = text_at(ask, "/detail/url");
  if (!url.empty()) question += "\n  지금 페이지: " + url;
  if (copy.is_object()) {
    copy.as_object().put("question", std::move(question));
    copy.as_object().put("must_answer", true);
  }
  return copy;
}

// Follows one turn once. It keeps references to the client, stop flag, callback and pacing, so
// these must outlive run().
class Follow {
 public:
  Follow(const client::Client& c, uint64_t ns, int64_t conversation, int64_t turn,
         std::atomic<bool>& stop, const FollowCallback& on_event, const Pacing& pacing)
      : c_(c),
        turn_id_(turn),
        stop_(stop),
        on_event_(on_event),
        pacing_(pacing),
        cancel_path_("/api/namespaces/" + std::to_string(ns) + "/turns/" + std::to_string(turn) +
                     "/cancel"),
        conversation_path_("/api/namespaces/" + std::to_string(ns) + "/conversations/" +
                           std::to_string(conversation)),
        start_(pacing.clock()) {}

  Result<RunEnd> run() {
    for (;;) {
      take_stop();
      const Value reply = ORVO_TRY(read_conversation());
      report_title(reply);
      const Value* turn = find_turn(reply);
      if (!turn) return fail("turn 을 찾지 못했습니다");
      const std::string state = json_str_field(*turn, "state");
      // The flag stays set for the whole follow, so a wait reason that changes from "analysis" to
      // "conversation" while queued is not reported.
      if (state == "queued" && !queued_reported_) {
        queued_reported_ = true;
        report(follow::Queued{queue_wait_text(text_at(*turn, "/wait/reason"))});
      }
      const std::optional<int64_t> run_id = json_i64(turn->find("run_id"));
      if (run_id && state == "running" && !running_reported_) {
        running_reported_ = true;
        report(follow::Running{static_cast<uint64_t>(*run_id)});
      }
      // Events are read in whatever state the turn is, including "done", so steps added since the
      // last poll are not lost.
      if (run_id) read_events(*run_id);
      // Runs before the final state test, so an ask that closed as the turn ended still gets its
      // AskEnded.
      if (handle_asks(*turn)) return end(state, *turn, true);
      if (state == "done" || state == "failed" || state == "cancelled") {
        return end(state, *turn, false);
      }
      pacing_.pause(kPollPause);
    }
  }

 private:
  AskVerdict report(FollowEvent e) { return on_event_(std::move(e)); }

  // The first stop of this follow cancels the turn; later ones add nothing.
  // A cancel counts as sent only once the server accepted it (2xx): after a
  // failed one the next stop tries again.
  void take_stop() {
    // exchange must come first: it clears the flag even when a cancel was already sent, so a
    // second stop is used up here.
    if (!stop_.exchange(false) || cancel_sent_) return;
    client::Sent sent = client::post(c_, cancel_path_, Value(remote::json::Object()));
    // cancel_sent_ stays false on this path, which is what lets a later stop post again.
    if (!sent || sent->status / 100 != 2) return;
    cancel_sent_ = true;
    report(follow::CancelSent{});
  }

  Result<Value> read_conversation() {
    // Waits between retries go through the same pacing as the poll, so a caller's own sleep
    // governs both.
    client::ServerReply reply = ORVO_TRY(client::get_with_retry(
        c_, conversation_path_, {}, [&] { report(follow::ServerRestarting{}); },
        [&](std::chrono::seconds s) { pacing_.pause(s); }));
    return client::check_status(std::move(reply));
  }

  void report_title(const Value& reply) {
    std::string title = text_at(reply, "/conversation/title");
    if (title.empty() || title == last_title_) return;
    last_title_ = title;
    report(follow::Title{std::move(title)});
  }

  const Value* find_turn(const Value& reply) const {
    for (const Value& t : json_array_field(reply, "turns")) {
      // A turn without an id gives an empty optional, which equals no number. The result is a
      // pointer, so the caller keeps reply alive while using it.
      if (json_i64(t.find("id")) == turn_id_) return &t;
    }
    return nullptr;
  }

  void read_events(int64_t run_id) {
    client::Sent sent = client::get(c_, "/api/runs/" + std::to_string(run_id) + "/events");
    if (!sent) return;
    Result<Value> body = client::check_status(std::move(*sent));
    if (!body) return;
    for (const Value& event : json_array_field(*body, "events")) {
      const int64_t seq = json_i64(event.find("seq")).value_or(0);
      // The request names no starting point, so old events may come again and are dropped here. A
      // missing "seq" counts as 0 and is skipped; if 2 comes before 1, the 1 is skipped too.
      if (seq <= last_seq_) continue;
      last_seq_ = seq;
      handle_event(event);
    }
  }

  void handle_event(const Value& event) {
    const std::string kind = json_str_field(event, "kind");
    if (kind == "tool_call") {
      std::optional<std::string> screen = screen_text(event);
      const std::string tool = json_str_field(event, "tool");
      // Tools that ask the user are left out, since asks have events of their own.
      if (!screen || tool == "ask_user" || tool == "question") return;
      report(follow::StepStarted{tool, std::move(*screen)});
    } else if (kind == "model_text") {
      if (json_at(event, "/args/agent")) return;
      const std::string text = text_at(event, "/args/text");
      // Trimming serves only this test; the text is reported with its blanks.
      if (utf8::trim(text).empty()) return;
      report(follow::ModelText{text});
    } else if (kind == "tool_result") {
      const Value* ok = event.find("ok");
      // Only an explicit false is a failure; a result without "ok" is ignored.
      if (!ok || *ok != Value(false)) return;
      const Value* refused = json_at(event, "/args/act/refused");
      report(
          follow::StepFailed{screen_text(event).value_or(""), refused && *refused == Value(true)});
    } else if (kind == "context_usage") {
      const Value* args = event.find("args");
      if (!args) return;
      if (std::optional<std::pair<uint64_t, uint64_t>> usage = context_usage(*args)) {
        report(follow::Context{usage->first, usage->second});
      }
    }
  }

  // True when a verdict stopped the turn.
  bool handle_asks(const Value& turn) {
    for (const Value& ask : json_array_field(turn, "asks")) {
      const int64_t id = json_i64(ask.find("id")).value_or(0);
      if (json_str_field(ask, "state") == "open") {
        if (reported_.contains(id)) continue;
        // Marked before the callback runs; AskAgain takes the mark away below, so the next poll
        // reports the ask again if it is still open.
        reported_.insert(id);
        AskVerdict verdict;
        // Tested before the approval kind, because a browser ask can also have the kind
        // "approval".
        if (text_at(ask, "/detail/kind") == "browser") {
          verdict = report(follow::QuestionAsk{browser_question(ask)});
        } else if (json_str_field(ask, "kind") == "approval") {
          verdict = report(follow::ApprovalAsk{ask});
        } else {
          verdict = report(follow::QuestionAsk{ask});
        }
        if (verdict == AskVerdict::AskAgain) reported_.erase(id);
        if (verdict == AskVerdict::Stop) {
          (void)client::post_json(c_, cancel_path_, Value(remote::json::Object()));
          return true;
        }
      } else if (reported_.contains(id) && !ended_.contains(id)) {
        ended_.insert(id);
        report(follow::AskEnded{id});
      }
    }
    return false;
  }

  RunEnd end(const std::string& state, const Value& turn, bool stopped) const {
    // The state is the one read in this poll. After a Stop verdict it can therefore still be
    // "running".
    return RunEnd{state,
                  std::chrono::duration_cast<std::chrono::nanoseconds>(pacing_.clock() - start_),
                  turn, stopped};
  }

  const client::Client& c_;
  int64_t turn_id_;
  std::atomic<bool>& stop_;
  const FollowCallback& on_event_;
  const Pacing& pacing_;
  const std::string cancel_path_;
  const std::string conversation_path_;
  const std::chrono::steady_clock::time_point start_;
  bool cancel_sent_ = false;
  bool queued_reported_ = false;
  bool running_reported_ = false;
  std::string last_title_;
  int64_t last_seq_ = 0;
  std::unordered_set<int64_t> reported_;
  std::unordered_set<int64_t> ended_;
};

}  // namespace

std::string queue_wait_text(std::string_view reason) {
  if (reason == "analysis") return "분석이나 가져오기가 끝나면 이어서 합니다";
  if (reason == "conversation") return "앞의 요청이 끝나면 이어서 합니다";
  // Covers an empty or unknown reason as well.
  return "동시에 진행 중인 대화가 많아 차례를 기다립니다";
}

Result<RunEnd> follow_run(const client::Client& c, uint64_t namespace_id, int64_t conversation_id,
                          int64_t turn_id, std::atomic<bool>& stop, const FollowCallback& on_event,
                          const Pacing& pacing) {
  return Follow(c, namespace_id, conversation_id, turn_id, stop, on_event, pacing).run();
}

}  // namespace orvo::chat
