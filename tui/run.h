// The full-screen conversation from its first to its last moment, on the
// calling (main) thread, after the login and the folder are settled:
// attaches the local runner, starts the runner watch, the interrupt
// handler, the close handler and the watchdog, the release check and the
// first requests, takes the terminal (raw mode, alternate screen, title
// saved, bracketed paste, width probe), runs the screen loop until the user
// quits, a worker fails or the terminal fails, and then gives the terminal
// back, detaches the runner and says goodbye.
//   run: an error (nothing on the terminal left changed), or the exit code:
//     0 after a normal end ("orvo 대화를 끝냈습니다." on standard output,
//     with " 로컬 러너 연결 해제를 요청했습니다." when a runner was attached:
//     the server's side of the detach is not waited for, so the line asks),
//     1 after a worker failed ("orvo: 작업 중 오류로 대화를 끝냈습니다: {}"
//     on standard error). Only the watchdog ends the process itself (129).
//   is_interactive_terminal: tui/loop/interactive.h.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "chat/options.h"
#include "client/client.h"
#include "tui/loop/interactive.h"

namespace tui {

Result<uint32_t> run(const orvo::ChatOptions& flags, std::shared_ptr<orvo::client::Client> client,
                     const orvo::client::Session& session);

// The last words of a screen that ended without an error, and its exit code.
uint32_t say_goodbye(const std::optional<std::string>& failure, bool had_runner, std::ostream& out,
                     std::ostream& err);

}  // namespace tui
