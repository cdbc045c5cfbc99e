// The watchdog of the full screen: a console interrupt that the screen loop
// does not turn into an orderly end within 2 seconds ends the process with
// code 129, after the runner is detached and the terminal given back.
//   watchdog(interrupted, done, expire): every 200 ms looks at the flags;
//     ends when `done` is set; once `interrupted` is set, looks every 50 ms
//     and calls `expire` when 2 whole seconds passed without `done`.
//   expire_chat(runner): what `expire` does in the chat: with a runner,
//     stop and detach it; restore the terminal; exit 129.
// The clock and the pause are parameters so tests need not wait.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "tui/state/instant.h"

namespace orvo::connect {
struct RunnerLink;
}

namespace tui {

inline constexpr int kWatchdogExitCode = 129;

struct WatchdogClock {
  std::function<Instant()> now = [] { return Clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;  // default: the thread sleeps
};

void watchdog(std::shared_ptr<std::atomic<bool>> interrupted,
              std::shared_ptr<std::atomic<bool>> done, std::function<void()> expire,
              WatchdogClock clock = {});

[[noreturn]] void expire_chat(const std::shared_ptr<orvo::connect::RunnerLink>& runner);

}  // namespace tui
