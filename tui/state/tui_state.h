// Everything the full-screen chat knows: where the conversation takes place,
// what the transcript holds, what the user is typing, which cards wait, what
// covers the screen, what work is in flight, and the bookkeeping of the last
// frame. Built once before the screen loop starts and owned by the screen
// thread; workers get copies of what they need and answer through UiEvents.
// The shared parts (client, runner, turn_stop, events_tx) are thread-safe
// handles; nothing else is touched by another thread, so nothing is locked.
//
//   new_state: the state a chat starts with, from the login, the command
//     line's choices and the remembered memo:
//       namespace_name: the --namespace text when not empty, else the
//         memo's namespace, else "default";
//       model: --model, else the memo's model, else none (an empty id
//         counts as none);
//       an empty transcript, no conversation and no overlay (the start
//         screen).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json/json.h"
#include "remote/wire/release.h"
#include "runner/skills/skills.h"
#include "tui/message/channel.h"
#include "tui/state/card.h"
#include "tui/state/input.h"
#include "tui/state/instant.h"
#include "tui/state/memo.h"
#include "tui/state/overlay.h"
#include "tui/state/run_state.h"
#include "tui/state/turn.h"
#include "tui/theme.h"
#include "tui/view/transcript_cache.h"

namespace orvo::client {
struct Client;
}
namespace orvo::connect {
struct RunnerLink;
}

namespace tui {

// What to do with the command line's resume choice once a project is open.
struct ResumePicker {  // show this folder's conversations
  bool operator==(const ResumePicker&) const = default;
};
struct ResumeOpen {
  uint64_t conversation_id = 0;
  bool operator==(const ResumeOpen&) const = default;
};
using ResumeRequest = std::variant<std::monostate, ResumePicker, ResumeOpen>;

struct ContextUsage {
  uint64_t used = 0;
  uint64_t window = 0;
  bool operator==(const ContextUsage&) const = default;
};

struct TuiState {
  // Where the conversation takes place.
  std::string server;
  std::string user;
  std::shared_ptr<orvo::client::Client> client;
  std::shared_ptr<orvo::connect::RunnerLink> runner;
  bool vm = false;
  std::optional<uint64_t> namespace_id;
  std::string namespace_name;
  std::optional<std::string> project_name;
  std::optional<std::string> project_label;  // the project id as decimal text
  std::optional<uint64_t> conversation_id;   // none: the next message starts one
  std::string conversation_title;
  ResumeRequest resume_request;
  std::optional<std::string> model;
  std::vector<remote::json::Value> models;
  bool allow_external = false;
  Memo memo;

  // Transcript and lists.
  std::vector<TranscriptEntry> transcript;
  std::vector<remote::json::Value> conversations;
  std::vector<remote::json::Value> folder_conversations;
  std::optional<ContextUsage> context_usage;
  std::optional<remote::json::Value> goal;
  std::optional<remote::json::Value> namespace_counts;
  RunStates run_states;
  uint64_t scroll = 0;  // rows from the bottom
  uint64_t page_rows = 10;
  bool details_open = false;
  std::vector<orvo::skills::DotEntry> skills;
  std::optional<std::string> skills_folder;
  std::optional<Instant> skills_read_at;

  // Input.
  PromptInput input;
  size_t completion_sel = 0;
  uint64_t followup_tab = 0;
  std::optional<Instant> last_key_at;
  std::optional<Instant> last_ctrl_c;

  // Cards and overlays.
  std::deque<Card> cards;  // oldest first; the front one is shown
  bool card_drawn = false;
  uint64_t card_view_rows = 0;
  uint64_t card_content_rows = 0;
  bool key_taken_by_card = false;
  Overlay overlay;
  bool help_by_question_mark = false;

  // Work in flight.
  std::shared_ptr<std::atomic<bool>> turn_stop;  // present while a turn is followed
  std::optional<std::string> deferred_message;
  uint64_t queued_conversation = 0;
  uint64_t queued_turn = 0;
  std::optional<std::string> queued_text;
  bool queue_send_pending = false;              // a queued turn is being created
  std::optional<std::string> model_check_text;  // a send waits for its model row
  std::optional<std::string> runner_lost;
  bool server_unreachable = false;
  Instant release_checked_at{};
  std::optional<remote::wire::Release> pending_release;
  bool update_pending = false;
  bool update_installing = false;  // an install is in flight

  // Screen bookkeeping.
  std::optional<std::string> notice;
  Instant notice_at{};
  uint8_t notice_level = kNoticePlain;
  uint64_t spinner_frame = 0;
  std::string last_title;
  Theme theme;
  EventSender events_tx;
  bool quit = false;
  // The frame drawer's transcript lines, kept so that a frame lays out only
  // the entries that changed.
  view::TranscriptCache transcript_view;

  bool busy() const { return turn_stop != nullptr; }
};

struct StateStart {
  std::string server;  // of the stored session
  std::string user;
  std::shared_ptr<orvo::client::Client> client;
  std::shared_ptr<orvo::connect::RunnerLink> runner;  // the attached local runner
  bool vm = false;                                    // --vm
  std::string namespace_flag;                         // --namespace, empty when not given
  std::optional<std::string> model_flag;              // --model
  bool allow_external = false;                        // --allow-external
  ResumeRequest resume;
  Memo memo;
  Theme theme;
  EventSender events_tx;
  Instant now{};
};

TuiState new_state(StateStart start);

}  // namespace tui
