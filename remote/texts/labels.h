// Korean labels and short texts shown about jobs, goals, runs and the runner.
//   op_label               one line naming what a job does ("읽기 src/a.rs"),
//                          control characters made visible
//   browser_action_label   a browser action given as its JSON value
//   goal_status_label      "목표 달성" / "목표 멈춤" / "목표 3/10"
//   goal_line              the goal as one line, with its reason when it has one
//   goal_progress_text     the goal part of a run event ("목표 이어 가기 2/5")
//   job_stop_kind          why a cancelled or failed run stopped
//   stopped_at_step_text   "중지 · 3단계까지 함"
//   folder_label           the last part of the runner's folder
//   mode_change_info       the confirmation card for a new execution mode
//   lost_reason_label      why a snapshot could not keep a file
// Missing or mistyped JSON members count as empty, zero or absent; nothing fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "remote/wire/job.h"
#include "remote/wire/mode.h"
#include "remote/wire/runner_info.h"

namespace remote {

std::string op_label(const wire::Op& op);
std::string browser_action_label(const json::Value& action);

std::optional<std::string> goal_status_label(const json::Value& goal);
std::optional<std::string> goal_line(const json::Value& goal);
std::optional<std::string> goal_progress_text(const json::Value& event);

enum class StopKind { Cancelled = 0, TimeLimit = 1, CutOff = 2 };
// `state` is the run's state word ("failed", "cancelled", ...).
std::optional<StopKind> job_stop_kind(std::string_view state, const json::Value& run);
std::string stopped_at_step_text(uint64_t steps);

std::string folder_label(const wire::RunnerInfo& info);

struct ModeChangeInfo {
  std::string title;
  std::vector<std::string> lines;
  std::string mode;  // wire name of the target mode
  std::string no_label;
  std::string yes_label;
  bool cautious = false;  // set for read_only and ask: no command runs unasked
};
ModeChangeInfo mode_change_info(Mode target);
// The cards of ask, allowlist and auto, in that order.
std::vector<ModeChangeInfo> mode_change_choices();

std::string lost_reason_label(std::string_view reason);

}  // namespace remote
