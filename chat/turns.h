// A message becomes a turn on the server.
//
//   TurnIds ids = ORVO_TRY(chat::create_turn(c, ns, "요약해 줘", model, false,
//                                            state.conversation, state.runner, notice));
//
// POST "/api/namespaces/{ns}/turns" with "text", "model" (when given),
// "export_confirmed" (only when true), "conversation_id" (when continuing)
// and "runner_id" (when a runner link is given; empty before it registered),
// plus X-Orvo-Runner-Key when the link holds a key. Sent through
// client::post_with_retry, which calls `notice` before its first wait for a
// restarting server. A reply without integer ids is an error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "client/client.h"
#include "client/retry.h"

namespace orvo::connect {
struct RunnerLink;
}

namespace orvo::chat {

struct TurnIds {
  int64_t conversation_id = 0;
  int64_t turn_id = 0;
};

Result<TurnIds> create_turn(const client::Client& c, uint64_t namespace_id, std::string_view text,
                            const std::optional<std::string>& model, bool export_confirmed,
                            std::optional<int64_t> conversation,
                            const std::shared_ptr<connect::RunnerLink>& runner,
                            const client::Notice& notice,
                            const client::Sleeper& sleep = client::sleep_for);

}  // namespace orvo::chat
