// Sending a message from the full screen and following its turn.
//
//   submit_message(state, "요약해 줘");   // on the screen thread, after Enter
//
// submit_message checks, in order: no update is being installed
// (kInstallBusyText; a held text goes back to an empty input); a project is open ("프로젝트를 먼저
// 고릅니다", and the project picker opens); a model is chosen; the model's
// row is known and needs no fresh look (else a worker fetches it and the
// send goes on when ModelEntryFetched arrives; the input keeps the text
// until then); the external-model agreement (the consent overlay when it is
// needed); then, while another turn is followed, the text becomes a queued
// turn of the open conversation (one at a time: a queue send in flight or a
// queued turn refuses the next), and otherwise start_turn shows and follows
// it. Every refusal is an error-level transient notice and leaves the input
// as it was.
//
// start_turn appends the message's entry ("sending", timed from now), makes
// a fresh stop flag (the screen is busy while it is set) and starts
// follow_worker, which creates the turn when needed, posts TurnStarted,
// follows the run (the stream worker reads its live progress once it runs)
// and ends with TurnFinished or TurnFailed. queue_turn_worker creates a
// turn in the open conversation while another runs: TurnCreated, or
// QueueSendFailed with the text.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/json/json.h"
#include "tui/message/channel.h"
#include "tui/message/ui_event.h"
#include "tui/state/tui_state.h"

namespace tui {

inline constexpr const char* kInstallBusyText =
    "업데이트를 설치하는 중입니다. 설치가 끝난 뒤 다시 보내십시오";

struct ExistingTurn {
  uint64_t conversation_id = 0;
  uint64_t turn_id = 0;
};

void submit_message(TuiState& state, std::string text);
// The rest of a send once the model row it waited for is known.
void on_model_entry_fetched(TuiState& state, ev::ModelEntryFetched e);
void start_turn(TuiState& state, std::string text, std::optional<ExistingTurn> existing,
                bool export_confirmed);

struct FollowJob {
  EventSender tx;
  std::shared_ptr<orvo::client::Client> client;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<orvo::connect::RunnerLink> runner;  // none in the virtual environment
  std::optional<ExistingTurn> existing;
  std::optional<uint64_t> conversation_id;
  std::optional<std::string> model;
  std::string text;
  uint64_t namespace_id = 0;
  bool export_confirmed = false;
};
struct QueueJob {
  EventSender tx;
  EventSender notice_tx;
  std::shared_ptr<orvo::client::Client> client;
  std::shared_ptr<orvo::connect::RunnerLink> runner;
  std::optional<std::string> model;
  std::string text;
  uint64_t namespace_id = 0;
  uint64_t conversation_id = 0;
  bool export_confirmed = false;
};
struct ModelEntryJob {
  EventSender tx;
  std::shared_ptr<orvo::client::Client> client;
  uint64_t namespace_id = 0;
  std::string model;
  std::string text;
};

// Thread bodies; each runs on the calling thread and owns its job.
void follow_worker(FollowJob job);
void queue_turn_worker(QueueJob job);
void model_entry_worker(ModelEntryJob job);
void stream_worker(std::shared_ptr<orvo::client::Client> client, uint64_t run_id,
                   std::shared_ptr<std::atomic<bool>> done, EventSender tx);

}  // namespace tui
