// The threads that carry out the runner's jobs: at most a fixed number run at
// once, the rest wait in a queue of bounded length, first come first served
// (the runner's own bookkeeping, such as a cancel, goes to the front).
//
//   JobPool pool(16, 1024);
//   if (auto r = pool.submit([=] { ... }, JobPool::Order::Back); !r) answer r.error();
//
// A worker is started only when a task waits and every worker is busy; a
// worker the system refuses to start is no failure while another one runs
// (the task waits for it). submit fails only when the queue is full
// (kQueueFullText) or no worker runs and none can be started (the system's
// refusal). Once the pool is dropped, its workers end after the task they
// hold; tasks still waiting are dropped with it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace orvo::connect {

inline constexpr std::string_view kQueueFullText = "밀린 일이 너무 많습니다";

class JobPool {
 public:
  enum class Order { Back, Front };

  JobPool(size_t max_workers, size_t max_waiting);
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  Result<void> submit(std::function<void()> task, Order order = Order::Back);
  // Workers that run now (busy or waiting for a task).
  size_t workers() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace orvo::connect
