/*
 * Turns what the runner does on its own threads into events for the screen, through an
 * EventSender.
 */
#include "tui/loop/runner_watch.h"

#include "runner/connect/link.h"
#include "tui/message/error_text.h"

namespace tui {

void watch_runner(EventSender tx, std::shared_ptr<orvo::connect::RunnerLink> link) {
  Result<void> end = orvo::connect::poll_jobs(link);
  if (!end) send_event(tx, ev::RunnerStopped{error_text(end.error())});
}

RunnerLineSink::RunnerLineSink(EventSender tx) : shared_(std::make_shared<Shared>()) {
  shared_->tx = std::move(tx);
}

void RunnerLineSink::operator()(std::string_view line) const {
  // The mutex lives in the shared block, so copies of the sink take turns on one sender.
  std::lock_guard lock(shared_->mu);
  send_event(shared_->tx, ev::RunnerLine{std::string(line)});
}

}  // namespace tui
