// A run's live events as a server-sent event stream, for the full screen.
//
//   chat::stream_run_events(c, run_id, stop, [&](json::Value live) { post(live); });
//
// Reads "/api/runs/{run}/stream" and hands each "run_live" event's JSON to
// the callback; returns after a "run_live" whose "done" is true, a
// "run_state" event, when the stop flag is seen set, or after four
// connections (one second apart) have ended or failed. Never fails. A line
// or an event's data past 4 MiB ends the connection like a broken stream.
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

// How the events of one connection's body ended: the body broke off (or held
// a line that is not UTF-8), the run finished, or the stop flag was seen.
enum class StreamEnd { Broken, Finished, Stopped };
// Reads one connection's body: event and data lines, each event ended by a
// blank line; the JSON of each "run_live" event goes to the callback.
StreamEnd read_run_events(client::BodyStream& body, const std::atomic<bool>& stop,
                          const LiveCallback& on_live);

void stream_run_events(const client::Client& c, uint64_t run_id, const std::atomic<bool>& stop,
                       const LiveCallback& on_live, const Pacing& pacing = {});

}  // namespace orvo::chat
