/*
 * Finds the newest turn in the transcript and reads from its state and answer how it stopped; both
 * queries work on that same turn.
 */
#include "tui/slash/stops.h"

#include "remote/texts/labels.h"
#include "tui/view/json_read.h"

namespace tui {
namespace {

// Searches from the end and skips notices. The pointer is good until the transcript changes.
const TurnEntry* newest_turn(const TuiState& state) {
  for (auto it = state.transcript.rbegin(); it != state.transcript.rend(); ++it) {
    if (const auto* turn = std::get_if<TurnEntry>(&*it)) return turn;
  }
  return nullptr;
}

}  // namespace

uint8_t last_stop_reason(const TuiState& state) {
  const TurnEntry* turn = newest_turn(state);
  if (!turn) return 255;
  const std::optional<remote::StopKind> kind = remote::job_stop_kind(turn->state, *turn->answer);
  return kind ? static_cast<uint8_t>(*kind) : 255;
}

std::optional<uint64_t> last_stopped_steps(const TuiState& state) {
  const TurnEntry* turn = newest_turn(state);
  if (!turn) return std::nullopt;
  // A cancelled turn counts even when job_stop_kind names no kind for it.
  if (turn->state != "cancelled" && !remote::job_stop_kind(turn->state, *turn->answer)) {
    return std::nullopt;
  }
  const remote::json::Value* stopped = turn->answer->find("stopped");
  return stopped ? view::u64_member(*stopped, "steps").value_or(0) : 0;
}

}  // namespace tui
