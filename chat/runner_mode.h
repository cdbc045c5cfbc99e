// The local runner's execution mode as the chat changes it: the server is
// told (POST "/api/runners/{id}/mode" with {"mode": wire name} and the runner
// key); when its answer says "applied" the runner takes the mode at once,
// else the chat waits up to 20 times 250 ms for the runner to take it from
// the server. The mode in force at the end is returned, which may still
// differ from the one asked for.
//
//   remote::Mode now = ORVO_TRY(chat::put_runner_mode(c, link, remote::Mode::Ask));
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "client/client.h"
#include "remote/wire/mode.h"
#include "runner/connect/link.h"

namespace orvo::chat {

struct ChatState;

struct ModeWait {
  int tries = 20;
  std::chrono::milliseconds pause{250};
};

Result<remote::Mode> put_runner_mode(const client::Client& c, connect::RunnerLink& runner,
                                     remote::Mode mode, ModeWait wait = {});
// "/mode [word]".
Result<void> mode_command(ChatState& state, const std::optional<std::string>& word);

}  // namespace orvo::chat
