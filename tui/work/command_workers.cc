/*
 * Carries out single slash commands away from the screen's thread and reduces each outcome to one
 * event. A spawn function moves the client, any runner link and the request into a closure;
 * on_thread runs it on a worker and posts what the body returns. The bodies test the client before
 * they use it, call the chat function and, apart from the mode and model policy ones, hand its
 * Result to a converter that picks the text and level. Bodies and converters touch no screen
 * state, so they can be called directly without a thread or a channel.
 */
#include "tui/work/command_workers.h"

#include <utility>

#include "chat/changes.h"
#include "chat/models.h"
#include "chat/runner_mode.h"
#include "chat/schedules.h"
#include "client/client.h"
#include "runner/connect/link.h"
#include "tui/loop/panic.h"
#include "tui/message/error_text.h"
#include "tui/state/turn.h"

namespace tui {
namespace {

// The local static is built on the first call, and C++ guarantees a single initialization even
// when several workers arrive together.
const Error& no_client_error() {
  static const Error e("서버 연결이 없습니다");
  return e;
}

// The newline is added only once out has text, so {"a", "b"} gives "a\nb", a leading empty line
// adds nothing and no lines give an empty string.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

// Both the sender and the body are held by value because the worker can outlive the caller's
// frame. The closure is not mutable, so body must be callable as const. The second argument of
// spawn_worker covers the case where the worker is refused and body never runs.
template <class Body>
void on_thread(const EventSender& tx, Body body) {
  spawn_worker([tx, body = std::move(body)] { send_event(tx, body()); }, notice_refusal(tx));
}

}  // namespace

ev::ModeChanged mode_worker(const ClientPtr& client, const RunnerPtr& runner, remote::Mode mode) {
  // The client is tested first, so with both missing the text is about the server. The pointers
  // are dereferenced only in the last branch, where both are set.
  Result<remote::Mode> now = !client   ? fail(no_client_error())
                             : !runner ? fail("로컬 러너가 연결되어 있지 않습니다")
                                       : orvo::chat::put_runner_mode(*client, *runner, mode);
  if (!now) return {std::unexpected(error_text(now.error()))};
  // Reports the mode the call returned, not the one requested, so the screen follows what the
  // runner has in effect.
  return {*now};
}

ev::UndoDone undo_done(uint64_t conversation_id, Result<orvo::chat::UndoOutcome> done) {
  if (!done) return {std::unexpected(error_text(done.error()))};
  std::optional<std::string> input;
  // An empty request becomes nullopt, which lets the receiver tell "nothing to put back" from a
  // text to restore.
  if (!done->request.empty()) input = std::move(done->request);
  return {ev::UndoSuccess{conversation_id, std::move(input), std::move(done->report)}};
}

UiEvent diff_event(Result<std::vector<std::string>> lines) {
  if (!lines) return ev::Notice{error_text(lines.error()), kNoticeError};
  return ev::TextBlock{std::move(*lines)};
}

ev::Notice download_notice(Result<orvo::chat::Saved> saved) {
  if (!saved) return {"다운로드하지 못했습니다: " + error_text(saved.error()), kNoticeError};
  // A refused name arrives as a successful Result, so it needs its own test before path is used.
  if (saved->refused) return {"이 파일 이름은 쓸 수 없어 다운로드하지 않았습니다.", kNoticeError};
  return {"다운로드했습니다: " + saved->path, kNoticeSuccess};
}

ev::Notice list_notice(Result<std::vector<std::string>> lines) {
  if (!lines) return {"불러오지 못했습니다: " + error_text(lines.error()), kNoticeError};
  return {joined(*lines), kNoticePlain};
}

// Undo and redo share one event type. Undo's outcome goes to undo_done as it is, while redo's
// plain report is first wrapped in an UndoOutcome.
ev::UndoDone undo_worker(const ClientPtr& client, const UndoRequest& r) {
  if (!client) return undo_done(r.conversation_id, fail(no_client_error()));
  const auto ns = static_cast<int64_t>(r.namespace_id);
  const auto conv = static_cast<int64_t>(r.conversation_id);
  if (r.undo)
    return undo_done(r.conversation_id,
                     orvo::chat::undo_last_turn(*client, ns, conv, r.runner, r.choice));
  Result<std::string> done = orvo::chat::redo_revert(*client, ns, conv, r.runner, r.choice);
  // The error is wrapped again because a Result of a string does not have the type undo_done
  // takes.
  if (!done) return undo_done(r.conversation_id, fail(done.error()));
  // Redo has no request text to give back; the empty second field makes undo_done leave the input
  // text unset.
  return undo_done(r.conversation_id, orvo::chat::UndoOutcome{std::move(*done), ""});
}

UiEvent diff_worker(const ClientPtr& client, const DiffRequest& r) {
  if (!client) return diff_event(fail(no_client_error()));
  return diff_event(orvo::chat::show_changes(*client, static_cast<int64_t>(r.namespace_id),
                                             static_cast<int64_t>(r.conversation_id), r.runner,
                                             r.file));
}

ev::Notice download_worker(const ClientPtr& client, const DownloadRequest& r) {
  if (!client) return download_notice(fail(no_client_error()));
  return download_notice(orvo::chat::download_answer_file(
      *client, static_cast<int64_t>(r.namespace_id), r.file_id, r.name));
}

ev::Notice schedule_artifacts_worker(const ClientPtr& client, const ListCommandRequest& r) {
  if (!client) return list_notice(fail(no_client_error()));
  const auto ns = static_cast<int64_t>(r.namespace_id);
  if (!r.artifacts) return list_notice(orvo::chat::run_schedule_command(*client, ns, r.words));
  // Only the first word is passed on: {"a", "b"} gives "a" and no words give nullopt. The schedule
  // command above gets the whole list.
  const std::optional<std::string> word =
      r.words.empty() ? std::nullopt : std::optional<std::string>(r.words.front());
  return list_notice(orvo::chat::run_artifacts_command(*client, ns, word));
}

// A missing client, a failed fetch and an empty policy all look the same to the receiver: a list
// without rows and no notice.
ev::ModelList model_policy_worker(const ClientPtr& client, bool remote_work) {
  if (!client) return {};
  Result<remote::json::Array> rows = orvo::chat::fetch_model_policy(*client, remote_work);
  if (!rows) return {};
  return {std::move(*rows)};
}

// The shared pointers are taken by value and moved into the closure, so the client and the runner
// link stay alive until the worker ends, even if the screen lets go of its own copies.
void spawn_mode_worker(const EventSender& tx, ClientPtr client, RunnerPtr runner,
                       remote::Mode mode) {
  on_thread(tx, [client = std::move(client), runner = std::move(runner), mode] {
    return mode_worker(client, runner, mode);
  });
}

void spawn_undo_worker(const EventSender& tx, ClientPtr client, UndoRequest request) {
  on_thread(
      tx, [client = std::move(client), r = std::move(request)] { return undo_worker(client, r); });
}

void spawn_diff_worker(const EventSender& tx, ClientPtr client, DiffRequest request) {
  on_thread(
      tx, [client = std::move(client), r = std::move(request)] { return diff_worker(client, r); });
}

void spawn_download_worker(const EventSender& tx, ClientPtr client, DownloadRequest request) {
  on_thread(tx, [client = std::move(client), r = std::move(request)] {
    return download_worker(client, r);
  });
}

void spawn_schedule_artifacts_worker(const EventSender& tx, ClientPtr client,
                                     ListCommandRequest request) {
  on_thread(tx, [client = std::move(client), r = std::move(request)] {
    return schedule_artifacts_worker(client, r);
  });
}

void spawn_model_policy_worker(const EventSender& tx, ClientPtr client, bool remote_work) {
  on_thread(tx, [client = std::move(client), remote_work] {
    return model_policy_worker(client, remote_work);
  });
}

}  // namespace tui
