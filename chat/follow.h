// Following a turn to its end.
//
//   RunEnd end = ORVO_TRY(chat::follow_run(c, ns, conv, turn, stop,
//       [&](FollowEvent e) { return show(std::move(e)); }));
//
// Every 700 ms: the stop flag is taken (the first stop posts one cancel and
// reports CancelSent), the conversation is read (with retries; a refusal
// ends the follow with its error), the title, queue and run are reported
// once each, the run's new events (by "seq") are reported, and open asks
// are reported once each (browser asks as questions that must be answered)
// and AskEnded once they close. The follow ends when the turn is "done",
// "failed" or "cancelled", or at once when a callback answers Stop to an
// ask (the turn is cancelled; RunEnd::stopped is true).
//
// The callback runs on the calling thread; its verdict is read for
// ApprovalAsk and QuestionAsk only (see follow_event.h). Callers that do not
// care answer AskVerdict::Keep.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/json/json.h"
#include "chat/follow_event.h"
#include "chat/pacing.h"
#include "client/client.h"

namespace orvo::chat {

struct RunEnd {
  std::string state;  // the turn's final "state"
  std::chrono::nanoseconds elapsed{0};
  remote::json::Value turn;  // the turn object of the last poll
  bool stopped = false;      // a callback answered Stop
};

using FollowCallback = std::function<AskVerdict(FollowEvent)>;

Result<RunEnd> follow_run(const client::Client& c, uint64_t namespace_id, int64_t conversation_id,
                          int64_t turn_id, std::atomic<bool>& stop, const FollowCallback& on_event,
                          const Pacing& pacing = {});

// The wait text of a queued turn for its "/wait/reason".
std::string queue_wait_text(std::string_view reason);

}  // namespace orvo::chat
