// Work shared by a pool of threads whose results come back in the order the
// work went in. Items are pushed in order and started in that order, each by
// whichever thread is free: a worker, or the caller itself while it waits in
// pop() for a result not ready yet. A worker is started when an item waits
// and none is idle, up to `workers` (0: the caller does all the work).
//
//   OrderedPool<In, Out> pool(workers, [](In& in) { return work(in); });
//   pool.push(item);
//   while (auto out = pool.pop()) use(*out);   // in the order pushed
//
// The pool holds every item pushed and not yet popped (size()): the caller
// keeps that bounded by popping before it pushes more. A worker that cannot
// be started is not tried again: the caller's own work in pop() still ends
// the job. stop() (and the destructor) lets the items begun finish and
// starts no other; pop() then
// gives the results of those begun, in order, and none after them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "base/thread.h"

template <class In, class Out>
class OrderedPool {
 public:
  using Work = std::function<Out(In&)>;

  OrderedPool(size_t workers, Work work) : most_(workers), work_(std::move(work)) {}
  ~OrderedPool() {
    stop();
    threads_.clear();  // joined while the rest still stands
  }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  size_t size() const { return held_; }

  void push(In in) {
    bool start_worker = false;
    {
      std::lock_guard hold(mu_);
      slots_.push_back(Slot{std::move(in), std::nullopt});
      start_worker = slots_.size() - begun_ > idle_ && threads_.size() < most_ && !no_more_threads_;
    }
    ++held_;
    if (start_worker) {
      if (Result<orvo::Thread> t = orvo::start_thread("작업 나누기", [this] { serve(); })) {
        threads_.push_back(std::move(*t));
        return;
      }
      // No thread to be had (a limit on threads or memory): those running
      // and the caller, in pop(), do the work.
      no_more_threads_ = true;
    }
    more_.notify_one();
  }

  // The result of the oldest item still held, once it is done; none when
  // the pool holds nothing, or after stop() for an item never begun.
  std::optional<Out> pop() {
    std::unique_lock lock(mu_);
    if (slots_.empty()) return std::nullopt;
    while (!slots_.front().out) {
      if (begun_ < slots_.size() && !stopped_) {
        run_next(lock);
      } else if (begun_ == 0) {
        return std::nullopt;  // stopped before the oldest began
      } else {
        popping_ = true;
        head_done_.wait(lock);
        popping_ = false;
      }
    }
    Out out = std::move(*slots_.front().out);
    slots_.pop_front();
    --begun_;
    --held_;
    return out;
  }

  void stop() {
    {
      std::lock_guard hold(mu_);
      stopped_ = true;
    }
    more_.notify_all();
  }

 private:
  struct Slot {
    In in;
    std::optional<Out> out;
  };

  void serve() {
    std::unique_lock lock(mu_);
    for (;;) {
      ++idle_;
      more_.wait(lock, [this] { return stopped_ || begun_ < slots_.size(); });
      --idle_;
      if (stopped_) return;
      run_next(lock);
    }
  }

  // Begins the oldest item not begun, with the lock let go meanwhile. A
  // slot stays where it is while others are pushed and popped before it.
  void run_next(std::unique_lock<std::mutex>& lock) {
    Slot& slot = slots_[begun_++];
    lock.unlock();
    Out out = work_(slot.in);
    lock.lock();
    slot.out.emplace(std::move(out));
    if (popping_ && &slot == &slots_.front()) head_done_.notify_one();
  }

  const size_t most_;
  const Work work_;
  std::mutex mu_;
  std::condition_variable more_;       // an item to begin, or the stop
  std::condition_variable head_done_;  // the oldest item is done
  std::deque<Slot> slots_;             // held, oldest first
  size_t begun_ = 0;                   // slots_[0, begun_) have begun
  size_t idle_ = 0;                    // workers waiting for an item
  bool popping_ = false;               // pop() waits for the oldest
  bool stopped_ = false;
  bool no_more_threads_ = false;       // a thread failed to start
  size_t held_ = 0;                    // the caller's count of slots_
  std::vector<orvo::Thread> threads_;  // last: joined first
};
