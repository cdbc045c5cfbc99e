#include "runner/connect/job_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "base/thread.h"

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

Result<void> JobPool::submit(std::function<void()> task, Order order) {
  Shared& s = *shared_;
  std::unique_lock lock(s.mu);
  if (s.closing || s.waiting.size() >= s.max_waiting) return fail(std::string(kQueueFullText));
  if (s.idle <= s.waiting.size() && s.workers < s.max_workers) {
    Result<void> started = orvo::start_detached("러너의 일", work_loop, shared_);
    if (started) {
      ++s.workers;
    } else if (s.workers == 0) {
      // No thread now and no worker to wait for: the task cannot run.
      return started;
    }
  }
  if (order == Order::Front)
    s.waiting.push_front(std::move(task));
  else
    s.waiting.push_back(std::move(task));
  s.work.notify_one();
  return {};
}

size_t JobPool::workers() const {
  std::lock_guard lock(shared_->mu);
  return shared_->workers;
}

}  // namespace orvo::connect
