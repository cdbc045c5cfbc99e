#include "tui/message/channel.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace tui {
namespace detail {

struct EventQueue {
  std::mutex mu;
  std::condition_variable arrived;
  std::deque<UiEvent> events;
  bool closed = false;
};

}  // namespace detail

bool EventSender::send(UiEvent event) const {
  if (!q_) return false;
  {
    std::lock_guard lock(q_->mu);
    if (q_->closed) return false;
    q_->events.push_back(std::move(event));
  }
  q_->arrived.notify_one();
  return true;
}

EventReceiver& EventReceiver::operator=(EventReceiver&& other) {
  if (this != &other) {
    close();
    q_ = std::move(other.q_);
  }
  return *this;
}

EventReceiver::~EventReceiver() {
  close();
}

void EventReceiver::close() {
  if (!q_) return;
  std::deque<UiEvent> dropped;
  {
    std::lock_guard lock(q_->mu);
    q_->closed = true;
    dropped.swap(q_->events);
  }
  // `dropped` is destroyed outside the lock.
}

std::optional<UiEvent> EventReceiver::try_recv() {
  std::lock_guard lock(q_->mu);
  if (q_->events.empty()) return std::nullopt;
  UiEvent e = std::move(q_->events.front());
  q_->events.pop_front();
  return e;
}

std::optional<UiEvent> EventReceiver::recv_for(std::chrono::milliseconds wait) {
  std::unique_lock lock(q_->mu);
  if (!q_->arrived.wait_for(lock, wait, [&] { return !q_->events.empty(); })) return std::nullopt;
  UiEvent e = std::move(q_->events.front());
  q_->events.pop_front();
  return e;
}

std::pair<EventSender, EventReceiver> event_channel() {
  auto q = std::make_shared<detail::EventQueue>();
  return {EventSender(q), EventReceiver(q)};
}

void send_event(const EventSender& tx, UiEvent event) {
  tx.send(std::move(event));
}

}  // namespace tui
