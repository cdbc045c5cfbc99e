#include "runner/connect/job_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace orvo::connect {

struct JobPool::Shared {
  std::mutex mu;
  std::condition_variable work;
  std::deque<std::function<void()>> waiting;
  size_t max_workers = 0;
  size_t max_waiting = 0;
  size_t workers = 0;
  size_t idle = 0;
  bool closing = false;
};

namespace {

void work_loop(const std::shared_ptr<JobPool::Shared>& s) {
  std::unique_lock lock(s->mu);
  for (;;) {
    ++s->idle;
    s->work.wait(lock, [&] { return s->closing || !s->waiting.empty(); });
    --s->idle;
    if (s->closing) break;
    std::function<void()> task = std::move(s->waiting.front());
    s->waiting.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what the task holds goes before the next wait
    lock.lock();
  }
  --s->workers;
}

}  // namespace

JobPool::JobPool(size_t max_workers, size_t max_waiting) : shared_(std::make_shared<Shared>()) {
  shared_->max_workers = max_workers == 0 ? 1 : max_workers;
  shared_->max_waiting = max_waiting;
}

JobPool::~JobPool() {
  std::lock_guard lock(shared_->mu);
  shared_->closing = true;
  shared_->waiting.clear();
  shared_->work.notify_all();
}

bool JobPool::submit(std::function<void()> task, Order order) {
  Shared& s = *shared_;
  std::unique_lock lock(s.mu);
  if (s.closing || s.waiting.size() >= s.max_waiting) return false;
  if (s.idle <= s.waiting.size() && s.workers < s.max_workers) {
    try {
      std::thread(work_loop, shared_).detach();
      ++s.workers;
    } catch (const std::system_error&) {
      // No thread now: the task waits for a worker that runs, if any does.
      if (s.workers == 0) return false;
    }
  }
  if (order == Order::Front)
    s.waiting.push_front(std::move(task));
  else
    s.waiting.push_back(std::move(task));
  s.work.notify_one();
  return true;
}

size_t JobPool::workers() const {
  std::lock_guard lock(shared_->mu);
  return shared_->workers;
}

}  // namespace orvo::connect
