/*
 * Polls two shared flags on its own thread and forces an end when an orderly one fails to come.
 */
#include "tui/loop/watchdog.h"

#include <thread>

#include "os/interrupt.h"
#include "runner/connect/attach.h"
#include "tui/loop/restore.h"

namespace tui {

using std::chrono::milliseconds;

void watchdog(std::shared_ptr<std::atomic<bool>> interrupted,
              std::shared_ptr<std::atomic<bool>> done, std::function<void()> expire,
              WatchdogClock clock) {
  auto sleep = [&](milliseconds d) {
    if (clock.sleep)
      clock.sleep(d);
    else
      std::this_thread::sleep_for(d);
  };
  for (;;) {
    sleep(milliseconds(200));
    // Looked at first, so a finished loop wins over an interrupt seen in the same look.
    if (done->load()) return;
    if (interrupted->load()) break;
  }
  // Counted from when the interrupt was noticed, which can be about 200 ms after it was set.
  const Instant since = clock.now();
  for (;;) {
    if (clock.now() - since >= std::chrono::seconds(2)) {
      expire();
      return;
    }
    if (done->load()) return;
    sleep(milliseconds(50));
  }
}

void expire_chat(const std::shared_ptr<orvo::connect::RunnerLink>& runner) {
  if (runner) orvo::connect::stop_and_detach(*runner);
  restore_terminal();
  // Must stay last: nothing after it runs.
  orvo::os::exit_now(kWatchdogExitCode);
}

}  // namespace tui
