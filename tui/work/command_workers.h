// The workers behind single slash commands. Each body makes its request on
// the calling thread and gives the one screen message that reports it; each
// spawn_ function runs the body on a detached thread and posts the message
// (dropped when the screen has gone). Error texts are tui::error_text's; the
// requests are the chat session's (chat/runner_mode.h, undo.h, changes.h,
// downloads.h, schedules.h, models.h).
//   mode_worker: the runner's mode switch; ModeChanged with the mode now in
//     effect, or the error text.
//   undo_worker: undo (with the keep or overwrite choice) or redo of the
//     last request; UndoDone with the conversation, the report and, for an
//     undo, the request's text for the input.
//   diff_worker: TextBlock with the changes; on failure the bare error text
//     as a level 1 notice.
//   download_worker: "다운로드했습니다: {path}" (level 2), the refused name
//     "이 파일 이름은 쓸 수 없어 다운로드하지 않았습니다." or
//     "다운로드하지 못했습니다: {error}" (level 1).
//   schedule_artifacts_worker: the command's lines joined by "\n" (level 0;
//     the artifacts command takes the first word only),
//     or "불러오지 못했습니다: {error}" (level 1).
//   model_policy_worker: ModelList of the models to offer; a failure gives
//     no rows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/downloads.h"
#include "chat/undo.h"
#include "remote/wire/mode.h"
#include "tui/message/channel.h"

namespace tui {

using ClientPtr = std::shared_ptr<orvo::client::Client>;
using RunnerPtr = std::shared_ptr<orvo::connect::RunnerLink>;

struct UndoRequest {
  uint64_t namespace_id = 0;
  uint64_t conversation_id = 0;
  RunnerPtr runner;
  std::optional<orvo::chat::UndoChoice> choice;
  bool undo = true;  // false: redo
};

struct DiffRequest {
  uint64_t namespace_id = 0;
  uint64_t conversation_id = 0;
  RunnerPtr runner;  // only for local work
  std::string file;  // empty: every changed file
};

struct DownloadRequest {
  uint64_t namespace_id = 0;
  int64_t file_id = 0;
  std::string name;
};

struct ListCommandRequest {
  uint64_t namespace_id = 0;
  std::vector<std::string> words;
  bool artifacts = false;  // false: schedules
};

// What each worker posts for its request's outcome.
ev::UndoDone undo_done(uint64_t conversation_id, Result<orvo::chat::UndoOutcome> done);
UiEvent diff_event(Result<std::vector<std::string>> lines);
ev::Notice download_notice(Result<orvo::chat::Saved> saved);
ev::Notice list_notice(Result<std::vector<std::string>> lines);

ev::ModeChanged mode_worker(const ClientPtr& client, const RunnerPtr& runner, remote::Mode mode);
ev::UndoDone undo_worker(const ClientPtr& client, const UndoRequest& request);
UiEvent diff_worker(const ClientPtr& client, const DiffRequest& request);
ev::Notice download_worker(const ClientPtr& client, const DownloadRequest& request);
ev::Notice schedule_artifacts_worker(const ClientPtr& client, const ListCommandRequest& request);
ev::ModelList model_policy_worker(const ClientPtr& client, bool remote_work);

void spawn_mode_worker(const EventSender& tx, ClientPtr client, RunnerPtr runner,
                       remote::Mode mode);
void spawn_undo_worker(const EventSender& tx, ClientPtr client, UndoRequest request);
void spawn_diff_worker(const EventSender& tx, ClientPtr client, DiffRequest request);
void spawn_download_worker(const EventSender& tx, ClientPtr client, DownloadRequest request);
void spawn_schedule_artifacts_worker(const EventSender& tx, ClientPtr client,
                                     ListCommandRequest request);
void spawn_model_policy_worker(const EventSender& tx, ClientPtr client, bool remote_work);

}  // namespace tui
