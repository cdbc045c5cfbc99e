// The transcript of the full screen: an ordered list of entries, each a turn
// of the conversation, a notice line or a block of lines (a diff).
//   TurnEntry: the user's message and all that the run answering it
//     produced: its state, its steps, the wait reason, the run time, the
//     result record, the live progress while it runs, the refusals counted
//     during the turn, whether its details are expanded, and when it was
//     sent (the progress line counts its seconds from there).
//   LiveProgress: what the running step does now, filled from the run's
//     progress objects.
//   is_live_state: "queued", "sending" and "running" (a turn that has not
//     ended).
//   find_active_turn: the newest turn entry in a live state, or none; the
//     events of a run go to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tui/state/instant.h"
#include "tui/state/shared_json.h"
#include "tui/state/step.h"

namespace tui {

// Notice levels, for transcript notices and the transient notice alike.
inline constexpr uint8_t kNoticePlain = 0;
inline constexpr uint8_t kNoticeError = 1;
inline constexpr uint8_t kNoticeSuccess = 2;

struct ToolCall {
  std::string name;
  std::string path;
  bool operator==(const ToolCall&) const = default;
};

struct LiveProgress {
  std::string phase{};
  std::string text{};  // text streamed in the current step
  std::optional<ToolCall> call{};
  std::optional<Instant> phase_started{};
  uint64_t step = 0;  // 0 when the server gave none
  uint64_t think_chars = 0;
  bool end = false;
  bool operator==(const LiveProgress&) const = default;
};

struct TurnEntry {
  std::string text;  // the user's message, or a goal's progress text
  std::string created_by;
  std::string state;  // "sending", "queued", "running", "done", "failed", "cancelled", ...
  std::vector<Step> steps;
  std::optional<std::string> wait_reason;
  std::optional<std::chrono::nanoseconds> elapsed;
  SharedJson answer;  // null until known
  uint64_t id = 0;    // 0 until known
  std::optional<LiveProgress> progress;
  uint32_t refusals = 0;
  bool expanded = false;
  bool cancel_requested = false;
  std::optional<Instant> started_at{};
  bool operator==(const TurnEntry&) const = default;
};

struct NoticeEntry {
  std::string text;
  uint8_t level = kNoticePlain;
  bool operator==(const NoticeEntry&) const = default;
};

struct BlockEntry {
  std::vector<std::string> lines;
  bool operator==(const BlockEntry&) const = default;
};

using TranscriptEntry = std::variant<TurnEntry, NoticeEntry, BlockEntry>;

inline bool is_live_state(std::string_view state) {
  return state == "queued" || state == "sending" || state == "running";
}

inline TurnEntry* find_active_turn(std::vector<TranscriptEntry>& transcript) {
  for (auto it = transcript.rbegin(); it != transcript.rend(); ++it) {
    if (auto* turn = std::get_if<TurnEntry>(&*it); turn && is_live_state(turn->state)) return turn;
  }
  return nullptr;
}

}  // namespace tui
