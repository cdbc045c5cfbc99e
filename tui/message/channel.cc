/*
 * Carries events from any thread to the screen through one locked queue that senders and receiver
 * share. A send appends under the lock and then wakes a waiting receiver; an eventfd mirrors
 * whether the queue holds something, so a poll loop can wait on it too. Closing the receiver marks
 * the queue closed, and later sends are refused.
 */
#include "tui/message/channel.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "base/fd.h"

namespace tui {
namespace detail {

struct EventQueue {
  std::mutex mu;
  std::condition_variable arrived;
  std::deque<UiEvent> events;
  bool closed = false;
  // Readable while `events` is not empty; both kept together under `mu`.
  fdio::Fd waiting{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};

  // Call with `mu` held. The eventfd is written just when the queue goes from empty to one event;
  // a second and third event leave it as it is.
  void push(UiEvent e) {
    events.push_back(std::move(e));
    if (events.size() == 1 && waiting.valid()) {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = write(waiting.get(), &one, sizeof one);
    }
  }
  // Needs `mu` held and a non-empty queue. Taking the last event reads the counter back to zero,
  // so the descriptor stops being readable.
  UiEvent pop() {
    UiEvent e = std::move(events.front());
    events.pop_front();
    if (events.empty() && waiting.valid()) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = read(waiting.get(), &count, sizeof count);
    }
    return e;
  }
};

}  // namespace detail

bool EventSender::send(UiEvent event) const {
  if (!q_) return false;
  {
    std::lock_guard lock(q_->mu);
    if (q_->closed) return false;
    q_->push(std::move(event));
  }
  // Notified after the lock is released, so the woken receiver need not wait for this sender.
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
  // A moved-from receiver has no queue left to close.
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
  return q_->pop();
}

std::optional<UiEvent> EventReceiver::recv_for(std::chrono::milliseconds wait) {
  std::unique_lock lock(q_->mu);
  // The predicate is checked under the lock, so a spurious wakeup goes back to waiting for the
  // rest of the time.
  if (!q_->arrived.wait_for(lock, wait, [&] { return !q_->events.empty(); })) return std::nullopt;
  return q_->pop();
}

int EventReceiver::wake_fd() const {
  return q_->waiting.get();
}

std::pair<EventSender, EventReceiver> event_channel() {
  auto q = std::make_shared<detail::EventQueue>();
  return {EventSender(q), EventReceiver(q)};
}

void send_event(const EventSender& tx, UiEvent event) {
  tx.send(std::move(event));
}

}  // namespace tui
