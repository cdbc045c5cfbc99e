// The one message type that brings the results of background work to the
// screen thread. Every server request, background poll and the local runner
// run on threads of their own; each reports what it learned as one UiEvent,
// and only the screen thread applies it to the screen state. The screen
// posts SubmitQueued, RunnerLine and FollowTurn to itself.
// Two events beyond the plain ones: ModelEntryFetched brings the model row a
// send waits for (the screen thread never asks the server itself), and
// QueueSendFailed gives back the text of a turn that could not be queued.
// Notice levels are those of tui/state/turn.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json/json.h"
#include "remote/wire/mode.h"
#include "remote/wire/release.h"
#include "tui/state/card.h"
#include "tui/state/project_row.h"
#include "tui/state/step.h"

namespace tui {
namespace ev {

using remote::json::Value;
using Duration = std::chrono::nanoseconds;

// Projects and namespaces.
struct ProjectOpened {
  std::string project;
  std::string project_id;  // decimal, as the namespace reply gives it
  std::string namespace_name;
  std::optional<std::string> note;
  uint64_t namespace_id = 0;
};
struct ProjectOpenFailed {
  std::string error;
};
struct ProjectList {
  std::vector<ProjectRow> rows;  // empty when the request failed
};
struct ProjectPickerOpened {
  std::vector<ProjectRow> rows;
};
struct RepoProjectsFound {
  std::vector<ProjectRow> registered;
  std::vector<ProjectRow> all;
};
struct CardActionDone {
  std::optional<Card> card;  // a card to show again
  std::string message;
  std::optional<std::string> open_project;  // project id text to switch to
  std::string project_name;
  uint64_t turn_id = 0;  // the turn whose actions to poll again
  bool keep_conversation = false;
};

// Models and conversations.
struct ModelList {
  std::vector<Value> rows;  // empty when the request failed
};
struct DefaultModel {
  std::optional<std::string> model;  // none: the server names no default
};
struct ConversationList {
  std::vector<Value> rows;
};
struct NamespaceCounts {
  std::optional<Value> counts;  // none when the request failed
  uint64_t namespace_id = 0;
};
struct FolderConversations {
  std::vector<Value> rows;
};
struct ConversationOpened {
  std::string title;
  std::vector<Value> turns;  // those before the revert point
  std::optional<Value> goal;
  uint64_t conversation_id = 0;
};
struct NextTurn {
  uint64_t turn_id = 0;
  std::string text;
};
struct GoalState {
  Value goal;
};
struct GoalFollowup {
  std::variant<NextTurn, GoalState> result;
  uint64_t conversation_id = 0;
};

// Turns and runs.
struct TurnRefreshed {
  Value turn;
};
struct TurnStarted {
  uint64_t conversation_id = 0;
  uint64_t turn_id = 0;
};
struct TitleChanged {
  std::string title;
};
struct RunProgress {
  Value progress;
};
struct TextBlock {
  std::vector<std::string> lines;
};
struct StepUpdate {
  Step step;
};
struct ModelText {
  std::string text;
};
struct QueueWait {
  std::string reason;
};
struct CancelSent {};
struct ContextUsage {
  uint64_t used = 0;
  uint64_t window = 0;
};

// Cards.
struct CardOpened {
  Card card;
};
struct CardRetry {
  Card card;
  std::string error;
  std::optional<std::string> typed_text;
};
struct AskGone {
  uint64_t ask_id = 0;
};
struct CardClosed {
  std::string message;
  std::optional<std::string> typed_text;
};

// The end of a turn, and what follows it.
struct TurnFinished {
  std::string state;
  std::optional<Duration> elapsed;
  Value turn;
};
struct TurnFailed {
  std::string error;
};
struct SubmitQueued {
  std::string text;
};
struct Notice {
  std::string text;
  uint8_t level = 0;
};
struct RunnerLine {
  std::string line;
};
struct Answered {
  bool follow = false;
  uint64_t conversation_id = 0;
  uint64_t turn_id = 0;
  std::string line;
  std::optional<std::string> next_message;
  bool count_on_turn = false;  // the answer rejected an approval
};
struct RunnerStopped {
  std::string error;
};
struct FollowTurn {
  std::string text;
  uint64_t conversation_id = 0;
  uint64_t turn_id = 0;
};
struct TurnCreated {
  std::string text;
  uint64_t conversation_id = 0;
  uint64_t turn_id = 0;
};
// A turn created while another one ran could not be created: the text goes
// back to the input.
struct QueueSendFailed {
  std::string text;
  std::string error;
};
// The fresh model row a send waited for (none: the model is not listed), or
// why it could not be read; the send of `text` goes on from there.
struct ModelEntryFetched {
  std::string text;
  std::expected<std::optional<Value>, std::string> row;
};
struct ModeChanged {
  std::expected<remote::Mode, std::string> result;
};
struct RunStatus {
  bool has_elapsed = false;
  int64_t elapsed_ms = 0;
  std::string state;
  std::string error;  // at most 200 characters
  uint64_t run_id = 0;
};

// Updates and undo.
struct NoNewerRelease {};
struct ReleaseChecked {
  std::variant<remote::wire::Release, NoNewerRelease, std::string> result;  // the string: an error
  bool manual = false;
};
struct UpdateInstalled {
  bool failed = false;
  std::string text;  // the error, or the installed version
};
struct UndoSuccess {
  uint64_t conversation_id = 0;
  std::optional<std::string> input_text;
  std::string message;
};
struct UndoDone {
  std::expected<UndoSuccess, std::string> result;
};

}  // namespace ev

using UiEvent =
    std::variant<ev::ProjectOpened, ev::ProjectOpenFailed, ev::ProjectList, ev::ProjectPickerOpened,
                 ev::RepoProjectsFound, ev::CardActionDone, ev::ModelList, ev::DefaultModel,
                 ev::ConversationList, ev::NamespaceCounts, ev::FolderConversations,
                 ev::ConversationOpened, ev::GoalFollowup, ev::TurnRefreshed, ev::TurnStarted,
                 ev::TitleChanged, ev::RunProgress, ev::TextBlock, ev::StepUpdate, ev::ModelText,
                 ev::QueueWait, ev::CancelSent, ev::ContextUsage, ev::CardOpened, ev::CardRetry,
                 ev::AskGone, ev::CardClosed, ev::TurnFinished, ev::TurnFailed, ev::SubmitQueued,
                 ev::Notice, ev::RunnerLine, ev::Answered, ev::RunnerStopped, ev::FollowTurn,
                 ev::TurnCreated, ev::QueueSendFailed, ev::ModelEntryFetched, ev::ModeChanged,
                 ev::RunStatus, ev::ReleaseChecked, ev::UpdateInstalled, ev::UndoDone>;

}  // namespace tui
