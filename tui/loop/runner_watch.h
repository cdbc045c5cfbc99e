// The local runner as the full screen sees it.
//   watch_runner(tx, link): runs the runner's long-poll loop on the calling
//     thread; when the loop gives up with an error, posts RunnerStopped with
//     the error's text; a loop stopped on purpose posts nothing.
//   RunnerLineSink: handed to the runner as its log; every line it is
//     called with becomes a RunnerLine event. Copies share one sender.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "tui/message/channel.h"

namespace orvo::connect {
struct RunnerLink;
}

namespace tui {

void watch_runner(EventSender tx, std::shared_ptr<orvo::connect::RunnerLink> link);

class RunnerLineSink {
 public:
  explicit RunnerLineSink(EventSender tx);
  void operator()(std::string_view line) const;

 private:
  struct Shared {
    std::mutex mu;
    EventSender tx;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace tui
