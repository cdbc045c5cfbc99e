/*
 * Wraps a sender in callbacks that post one event per call; owning the sender lets a callback
 * outlive the function that made it.
 */
#include "tui/message/closures.h"

#include "tui/state/turn.h"

namespace tui {

std::function<void(const remote::json::Value&)> stream_progress_closure(EventSender tx) {
  return [tx = std::move(tx)](const remote::json::Value& progress) {
    send_event(tx, ev::RunProgress{progress});
  };
}

std::function<void()> created_turn_notice_closure(EventSender tx) {
  return [tx = std::move(tx)] {
    send_event(tx, ev::Notice{kServerRestartingNotice, kNoticeError});
  };
}

}  // namespace tui
