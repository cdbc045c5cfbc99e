// The instant a command's process ended, noted when it happens rather than
// when someone next looks at the command.
//   auto watch = os::watch_exit(cmd);
//   ...
//   if (auto at = watch->ended_at()) ...   // none while it runs
// A thread of its own waits on a duplicate of the command's pidfd. Where the
// kernel gives no pidfd or no thread can be started, the watch never notes
// anything and callers take the time they noticed the end.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "runner/exec/spawn.h"

namespace orvo::os {

class ExitWatch {
 public:
  std::optional<std::chrono::steady_clock::time_point> ended_at() const;
  void note_end(std::chrono::steady_clock::time_point at);

 private:
  mutable std::mutex mu_;
  std::optional<std::chrono::steady_clock::time_point> at_;
};

std::shared_ptr<ExitWatch> watch_exit(const RunningCommand& cmd);

}  // namespace orvo::os
