// The screen's message channel: unbounded, any number of senders, one
// receiver.
//   auto [tx, rx] = event_channel();
//   orvo::start_detached("일", [tx] { send_event(tx, ev::Notice{"...", 0}); });
//   while (auto e = rx.try_recv()) handle(*e);
// A send never blocks. Once the receiver is gone a send drops its event
// without a word, so a worker that ends after the screen did just ends.
// Events of one sender arrive in the order sent; those of different senders
// interleave in the order they arrived. Events still waiting when the
// receiver goes are dropped with it. The receiver's wake_fd is readable
// exactly while events wait, so the screen can wait for them and for its
// terminal in one poll.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "tui/message/ui_event.h"

namespace tui {

namespace detail {
struct EventQueue;
}

class EventSender {
 public:
  EventSender() = default;  // sends nowhere
  explicit EventSender(std::shared_ptr<detail::EventQueue> q) : q_(std::move(q)) {}
  // False when the event was dropped because the receiver is gone.
  bool send(UiEvent event) const;

 private:
  std::shared_ptr<detail::EventQueue> q_;
};

class EventReceiver {
 public:
  explicit EventReceiver(std::shared_ptr<detail::EventQueue> q) : q_(std::move(q)) {}
  EventReceiver(EventReceiver&&) = default;
  EventReceiver& operator=(EventReceiver&&);
  EventReceiver(const EventReceiver&) = delete;
  EventReceiver& operator=(const EventReceiver&) = delete;
  ~EventReceiver();

  // The oldest waiting event, or none.
  std::optional<UiEvent> try_recv();
  // The oldest event, waiting at most `wait` for one.
  std::optional<UiEvent> recv_for(std::chrono::milliseconds wait);
  // Readable while an event waits (for poll; never read it).
  int wake_fd() const;

 private:
  void close();
  std::shared_ptr<detail::EventQueue> q_;
};

std::pair<EventSender, EventReceiver> event_channel();

// Puts the event on the channel; a closed channel drops it silently.
void send_event(const EventSender& tx, UiEvent event);

}  // namespace tui
