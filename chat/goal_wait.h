// Waiting for a goal's next turn after a turn of the goal ended.
//
//   GoalWait w = ORVO_TRY(chat::await_goal_followup(c, ns, conv, last_turn, stop));
//   if (auto* next = std::get_if<NextGoalTurn>(&w)) follow(next->turn_id);
//
// Reads the conversation: the first turn with an id above `last_turn` that
// carries "/options/goal" is the next goal turn (with its progress text);
// else, while the goal's "status" is "active", the stop flag is clear and
// at most 120 s have passed, it asks again every 700 ms; else the goal
// ended (the conversation's "goal", none when missing or null).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/error.h"
#include "base/json/json.h"
#include "chat/pacing.h"
#include "client/client.h"

namespace orvo::chat {

struct NextGoalTurn {
  int64_t turn_id = 0;
  std::optional<std::string> text;  // the goal's progress text
};
struct GoalEnded {
  std::optional<remote::json::Value> goal;
};
using GoalWait = std::variant<NextGoalTurn, GoalEnded>;

Result<GoalWait> await_goal_followup(const client::Client& c, uint64_t namespace_id,
                                     int64_t conversation_id, int64_t last_turn_id,
                                     const std::atomic<bool>& stop, const Pacing& pacing = {});

}  // namespace orvo::chat
