/*
 * Polls one conversation until a later goal turn appears or waiting no longer makes sense. Each
 * round fetches the conversation, scans its turns through the lenient readers of chat/json_read.h
 * and only then looks at the goal's status, the stop flag and the clock, so at least one request
 * is made even when the flag is already set.
 */
#include "chat/goal_wait.h"

#include <algorithm>

#include "chat/json_read.h"
#include "remote/texts/labels.h"

namespace orvo::chat {

Result<GoalWait> await_goal_followup(const client::Client& c, uint64_t namespace_id,
                                     int64_t conversation_id, int64_t last_turn_id,
                                     const std::atomic<bool>& stop, const Pacing& pacing) {
  using remote::json::Value;
  const std::string path = "/api/namespaces/" + std::to_string(namespace_id) + "/conversations/" +
                           std::to_string(conversation_id);
  const auto start = pacing.clock();
  for (;;) {
    client::Sent sent = client::get(c, path);
    if (!sent) return fail(client::connect_error(c, sent.error()));
    const Value reply = ORVO_TRY(client::check_status(std::move(*sent)));
    std::optional<Value> goal;
    if (const Value* g = reply.find("goal"); g && !g->is_null()) goal = *g;
    for (const Value& t : json_array_field(reply, "turns")) {
      const std::optional<int64_t> id = json_i64(t.find("id"));
      if (!id || *id <= last_turn_id || !json_at(t, "/options/goal")) continue;
      // The filter above lets a negative id through only when last_turn_id is lower still: with
      // -5, an id of -2 is reported as 0.
      NextGoalTurn next{std::max<int64_t>(*id, 0), std::nullopt};
      if (const Value* options = t.find("options"))
        next.text = remote::goal_progress_text(*options);
      return next;
    }
    const bool active = goal && json_str_field(*goal, "status") == "active";
    // GoalEnded can therefore carry a goal that is still active, after a stop or a timeout; its
    // status tells the cases apart.
    if (!active || stop.load() || pacing.clock() - start > std::chrono::seconds(120)) {
      return GoalEnded{std::move(goal)};
    }
    pacing.pause(std::chrono::milliseconds(700));
  }
}

}  // namespace orvo::chat
