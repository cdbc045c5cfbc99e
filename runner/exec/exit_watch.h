// When a command ended, decided in one place for everyone who asks: the
// instant its process ended, made known only once its output is all in as
// well (both pipes ended, or kOutputGrace passed since the process ended, as
// when something the command started holds them). So nobody sees a command
// ended while its output may still grow, and its time still runs to the end
// of its process rather than to when someone looked.
//   auto watch = os::watch_exit(cmd);
//   if (auto at = watch->ended_at()) ...     // none while it runs or drains
//   if (os::poll_exit(cmd)) watch->note_exit(now);   // whoever saw it first
//   watch->wait_ended(limit);                // blocks until ended or limit
// A thread of its own waits on a duplicate of the command's pidfd and notes
// the end as it happens. Where the kernel gives no pidfd or no thread can be
// started, the end is the first one noted by a caller.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "runner/exec/spawn.h"

namespace orvo::os {

class ExitWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ExitWatch(std::shared_ptr<ReaderSet> readers) : readers_(std::move(readers)) {}

  std::optional<Clock::time_point> ended_at() const;
  std::optional<Clock::time_point> wait_ended(std::chrono::nanoseconds limit) const;
  // The process has ended; the first note counts.
  void note_exit(Clock::time_point at);

 private:
  // The end once the output is in; call with mu_ held.
  std::optional<Clock::time_point> settled() const;

  mutable std::mutex mu_;
  mutable std::condition_variable exited_;
  std::optional<Clock::time_point> exit_at_;
  mutable bool drained_ = false;
  std::shared_ptr<ReaderSet> readers_;
};

std::shared_ptr<ExitWatch> watch_exit(const RunningCommand& cmd);

}  // namespace orvo::os
