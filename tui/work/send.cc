/*
 * Carries a text from the input box to the server as a turn and follows its run to the end. On the
 * screen thread submit_message checks the state and finds the model's row, if need be through
 * model_entry_worker and on_model_entry_fetched; send_checked then settles consent and either
 * queues the text behind the running turn or calls start_turn. On its own thread follow_worker
 * creates the turn or takes up an existing one and follows the run, with stream_worker beside it.
 * Workers hold copies and answer by events; TuiState is touched on the screen thread alone.
 * model_check_text and queue_send_pending mark a request in flight and hold back a second one.
 */
#include "tui/work/send.h"

#include "base/utf8.h"
#include "chat/follow.h"
#include "chat/json_read.h"
#include "chat/run_stream.h"
#include "chat/turns.h"
#include "tui/cards/answer.h"
#include "tui/draw/external_consent.h"
#include "tui/gate/turn_json.h"
#include "tui/input/input.h"
#include "tui/loop/panic.h"
#include "tui/message/closures.h"
#include "tui/message/error_text.h"
#include "tui/runner_facts.h"
#include "tui/state/notice.h"
#include "tui/work/no_server.h"
#include "tui/work/project_workers.h"

namespace tui {

using remote::json::Object;
using remote::json::Value;

namespace {

// An unset model and an empty name both give null. The pointer leads into the state, so it must
// not be kept across a change of the model.
const std::string* model_of(const TuiState& state) {
  return state.model && !state.model->empty() ? &*state.model : nullptr;
}

std::optional<Value> cached_row(const TuiState& state, const std::string& model) {
  for (const Value& row : state.models) {
    const Value* id = row.find("id");
    if (id && id->is_string() && id->as_string() == model) return row;
  }
  return std::nullopt;
}

// A row that asks for confirmation is read again before each send, so consent is judged on the
// server's present row. A missing or non-boolean needs_confirm counts as false and the cached row
// will do.
bool needs_fresh_row(const std::optional<Value>& row) {
  if (!row) return true;
  const Value* confirm = row->find("needs_confirm");
  return confirm && confirm->is_bool() && confirm->as_bool();
}

// The text leaves the input box once it is sent; what the user typed since
// (the input no longer holds that text) stays.
void take_from_input(TuiState& state, const std::string& text) {
  // The text joins the history in either case. Spaces around it do not matter for the comparison:
  // "hi " is cleared after "hi" was sent, "hi there" stays.
  input::push_history(state.input, text);
  if (utf8::trim(input::text(state.input)) == utf8::trim(text)) input::clear(state.input);
}

// In the virtual environment a linked runner is withheld, so the turn is created without it.
std::shared_ptr<orvo::connect::RunnerLink> work_runner(const TuiState& state) {
  return state.vm ? nullptr : state.runner;
}

// The caller must have made sure of a namespace, since it is dereferenced here unchecked. The
// input is left alone until the text is really on its way, so a refusal or an open question loses
// nothing.
void send_checked(TuiState& state, std::string text, const std::optional<Value>& row) {
  const auto check = draw::external_consent_check(row, *state.namespace_id, runner_folder(state),
                                                  state.memo.external, state.allow_external,
                                                  /*interactive=*/true);
  if (const auto* ask = std::get_if<draw::NeedsConsent>(&check)) {
    // The text waits in the overlay while the user is asked, and the send ends here for now.
    state.overlay = ConsentOverlay{ask->record, std::move(text), Clock::now()};
    return;
  }
  if (const auto* refused = std::get_if<draw::Refused>(&check)) {
    flash(state, error_text(refused->error), kNoticeError);
    return;
  }
  // The other two outcomes have returned above. std::get would throw on anything but Confirmed.
  const bool export_confirmed = std::get<draw::Confirmed>(check).export_confirmed;

  if (state.busy()) {
    // A queued turn needs a conversation to join. While the first turn of a new one has not yet
    // got its id, there is none to name.
    if (!state.conversation_id) {
      flash(state, "지금 작업이 끝난 뒤에 보낼 수 있습니다(Esc 로 중지)", kNoticeError);
      return;
    }
    // One text may wait at a time, whether it is already queued or its request is still under way.
    if (state.queued_text || state.queue_send_pending) {
      flash(state, "앞에 보낸 글이 아직 대기 중입니다. 그 글이 시작된 뒤에 보내십시오",
            kNoticeError);
      return;
    }
    take_from_input(state, text);
    // Set before the worker starts, so that a second send right after this one is held back by the
    // test above.
    state.queue_send_pending = true;
    QueueJob job{state.events_tx, state.events_tx, state.client,        work_runner(state),
                 state.model,     std::move(text), *state.namespace_id, *state.conversation_id,
                 export_confirmed};
    // The job is copied into the closure, not moved: the refusal handler beside it also reads
    // job.tx and job.text, and C++ does not fix which argument is evaluated first.
    spawn_worker([job]() mutable { queue_turn_worker(std::move(job)); },
                 [tx = job.tx, text = job.text](const Error& e) {
                   send_event(tx, ev::QueueSendFailed{text, error_text(e)});
                 });
    return;
  }
  if (!state.vm && state.runner && state.runner_lost) {
    flash(state,
          "로컬 러너의 연결이 해제되었습니다. /vm 으로 서버 내 가상 실행 환경을 선택하거나 러너를 "
          "다시 실행하십시오",
          kNoticeError);
  }
  take_from_input(state, text);
  start_turn(state, std::move(text), std::nullopt, export_confirmed);
}

}  // namespace

void submit_message(TuiState& state, std::string text) {
  // An install in flight ends the screen when it succeeds: no new turn
  // starts meanwhile, and a held text goes back to an empty input.
  if (state.update_installing) {
    flash(state, kInstallBusyText, kNoticeError);
    if (input::empty(state.input)) input::set_text(state.input, text);
    return;
  }
  // The text is not taken from the input, so it can be sent once a project is open.
  if (!state.namespace_id) {
    flash(state, "프로젝트를 먼저 고릅니다", kNoticeError);
    open_project_picker(state);
    return;
  }
  const std::string* model = model_of(state);
  if (!model) {
    flash(state, "사용할 수 있는 모델이 없습니다. 관리자에게 모델 권한을 요청하십시오.",
          kNoticeError);
    return;
  }
  // One send waits for its model row at a time; the input still holds the
  // text of the next one.
  if (state.model_check_text) return;
  std::optional<Value> row = cached_row(state, *model);
  if (needs_fresh_row(row)) {
    // Copied before the text moves into the job on the next line. Until it is reset further sends
    // return at once, so the worker and the refusal handler both answer with ModelEntryFetched,
    // also on failure.
    state.model_check_text = text;
    ModelEntryJob job{state.events_tx, state.client, *state.namespace_id, *model, std::move(text)};
    spawn_worker([job]() mutable { model_entry_worker(std::move(job)); },
                 [tx = job.tx, text = job.text](const Error& e) {
                   send_event(tx, ev::ModelEntryFetched{text, std::unexpected(error_text(e))});
                 });
    return;
  }
  send_checked(state, std::move(text), row);
}

void on_model_entry_fetched(TuiState& state, ev::ModelEntryFetched e) {
  // Must come first: the calls to submit_message below would otherwise stop at its
  // model_check_text test and the text would not be sent.
  state.model_check_text.reset();
  if (!e.row) {
    flash(state, "보내지 못했습니다: " + e.row.error(), kNoticeError);
    return;
  }
  // The project or the model may have gone while the row was read. submit_message repeats its
  // checks and tells the user which one is missing.
  if (!state.namespace_id || !model_of(state)) return submit_message(state, std::move(e.text));
  // The model changed while its row was read: the new one is looked up.
  const std::optional<Value>& row = *e.row;
  if (row && orvo::chat::json_str_field(*row, "id") != *model_of(state))
    return submit_message(state, std::move(e.text));
  // The fresh row goes straight on. Through submit_message a row that needs confirmation would be
  // fetched again, and so on without end.
  send_checked(state, std::move(e.text), row);
}

// Shows the turn at once as "sending", before the server has answered, and starts the worker that
// follows it. With an existing turn the worker skips creating one and follows the given ids.
void start_turn(TuiState& state, std::string text, std::optional<ExistingTurn> existing,
                bool export_confirmed) {
  if (!state.namespace_id) return;
  Object message;
  message.put("created_by", state.user);
  message.put("state", "sending");
  message.put("text", text);
  TurnEntry entry = gate::turn_entry_from_json(Value(std::move(message)));
  entry.expanded = state.details_open;
  entry.started_at = Clock::now();
  state.transcript.push_back(std::move(entry));
  state.scroll = 0;
  state.followup_tab = 0;
  // A new flag for each turn: a worker from an earlier turn keeps its own, so stopping one does
  // not stop the other.
  state.turn_stop = std::make_shared<std::atomic<bool>>(false);

  FollowJob job{
      state.events_tx,       state.client, state.turn_stop, work_runner(state),  existing,
      state.conversation_id, state.model,  std::move(text), *state.namespace_id, export_confirmed};
  // An empty model name becomes unset, so that create_turn is not handed an empty name.
  if (job.model && job.model->empty()) job.model.reset();
  spawn_worker([job]() mutable { follow_worker(std::move(job)); },
               [tx = job.tx](const Error& e) { send_event(tx, ev::TurnFailed{error_text(e)}); });
}

// Holds its thread until the run is over. The last event is TurnFinished or TurnFailed;
// TurnStarted comes before it unless the client is missing or the turn could not be created.
void follow_worker(FollowJob job) {
  if (!job.client) {
    send_event(job.tx, ev::TurnFailed{kNoServerText});
    return;
  }
  ExistingTurn ids;
  if (job.existing) {
    ids = *job.existing;
  } else {
    std::optional<int64_t> conversation;
    if (job.conversation_id) conversation = static_cast<int64_t>(*job.conversation_id);
    auto created = orvo::chat::create_turn(*job.client, job.namespace_id, job.text, job.model,
                                           job.export_confirmed, conversation, job.runner,
                                           created_turn_notice_closure(job.tx));
    if (!created) {
      send_event(job.tx, ev::TurnFailed{error_text(created.error())});
      return;
    }
    // The conversation id is taken from the answer, since the job may have carried none.
    ids = {static_cast<uint64_t>(created->conversation_id),
           static_cast<uint64_t>(created->turn_id)};
  }
  // Sent before following begins, so the screen knows the ids before progress for them arrives.
  send_event(job.tx, ev::TurnStarted{ids.conversation_id, ids.turn_id});

  // Shared and not a plain local, because the stream worker may still read it after this function
  // has returned.
  auto done = std::make_shared<std::atomic<bool>>(false);
  // follow_run occupies this thread, so the stream gets a worker of its own, with its own copies
  // of the client and the sender.
  auto on_running = [client = job.client, done, tx = job.tx](uint64_t run_id) {
    // Without the stream the run is still followed by polling.
    spawn_worker([=] { stream_worker(client, run_id, done, tx); }, notice_refusal(tx));
  };
  auto end = orvo::chat::follow_run(
      *job.client, job.namespace_id, static_cast<int64_t>(ids.conversation_id),
      static_cast<int64_t>(ids.turn_id), *job.stop, follow_forwarder(job.tx, on_running));
  // Set on success and on failure alike, before the final event, to tell the stream that nobody
  // needs it any more.
  done->store(true);
  if (end) {
    send_event(job.tx, ev::TurnFinished{std::move(end->state), end->elapsed, std::move(end->turn)});
  } else {
    send_event(job.tx, ev::TurnFailed{error_text(end.error())});
  }
}

// Creates the turn and leaves following it to others. The text goes back with either result, so
// the screen knows which text was queued or failed.
void queue_turn_worker(QueueJob job) {
  if (!job.client) {
    send_event(job.tx, ev::QueueSendFailed{std::move(job.text), kNoServerText});
    return;
  }
  auto created =
      orvo::chat::create_turn(*job.client, job.namespace_id, job.text, job.model,
                              job.export_confirmed, static_cast<int64_t>(job.conversation_id),
                              job.runner, created_turn_notice_closure(job.notice_tx));
  if (created) {
    send_event(job.tx,
               ev::TurnCreated{std::move(job.text), static_cast<uint64_t>(created->conversation_id),
                               static_cast<uint64_t>(created->turn_id)});
  } else {
    send_event(job.tx, ev::QueueSendFailed{std::move(job.text), error_text(created.error())});
  }
}

// Success and failure both carry the text back, because on_model_entry_fetched goes on with the
// send from the event alone.
void model_entry_worker(ModelEntryJob job) {
  if (!job.client) {
    send_event(job.tx, ev::ModelEntryFetched{std::move(job.text), std::unexpected(kNoServerText)});
    return;
  }
  auto row = draw::fetch_model_entry(*job.client, job.namespace_id, job.model, [] {});
  if (row) {
    send_event(job.tx, ev::ModelEntryFetched{std::move(job.text), std::move(*row)});
  } else {
    send_event(job.tx, ev::ModelEntryFetched{std::move(job.text),
                                             std::unexpected(error_text(row.error()))});
  }
}

// Takes the flag as a shared pointer by value, which keeps it alive for the whole call even when
// follow_worker has ended.
void stream_worker(std::shared_ptr<orvo::client::Client> client, uint64_t run_id,
                   std::shared_ptr<std::atomic<bool>> done, EventSender tx) {
  orvo::chat::stream_run_events(*client, run_id, *done, stream_progress_closure(std::move(tx)));
}

}  // namespace tui
