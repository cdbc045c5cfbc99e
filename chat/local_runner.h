// The in-process local runner of a conversation: the work folder served to
// the server while the chat runs.
//   start_local_runner(client, cookie, flags, log, mode): none with --vm;
//     otherwise the folder (FOLDER or "."), --allow, --name and the mode (the
//     override, else --mode, else auto) attached over a new client of the
//     same server and cookie with a 60-second limit; `log` receives every
//     message of the runner. Errors of the attach come back unchanged.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "chat/options.h"
#include "client/client.h"
#include "remote/wire/mode.h"
#include "runner/connect/link.h"

namespace orvo::chat {

inline constexpr long kLocalRunnerTimeoutSeconds = 60;

Result<std::shared_ptr<connect::RunnerLink>> start_local_runner(
    const client::Client& client, const std::string& cookie, const ChatOptions& flags,
    std::function<void(std::string_view)> log, std::optional<remote::Mode> mode_override);

}  // namespace orvo::chat
