// A run's live events as a server-sent event stream, for the full screen.
//
//   chat::stream_run_events(c, run_id, stop, [&](json::Value live) { post(live); });
//
// Reads "/api/runs/{run}/stream" and hands each "run_live" event's JSON to
// the callback; returns after a "run_live" whose "done" is true, a
// "run_state" event, when the stop flag is seen set, or after four
// connections (one second apart) have ended or failed. Never fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/json/json.h"
#include "chat/pacing.h"
#include "client/client.h"

namespace orvo::chat {

using LiveCallback = std::function<void(remote::json::Value)>;

void stream_run_events(const client::Client& c, uint64_t run_id, const std::atomic<bool>& stop,
                       const LiveCallback& on_live, const Pacing& pacing = {});

}  // namespace orvo::chat
