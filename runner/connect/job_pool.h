// The threads that carry out the runner's jobs: at most a fixed number run at
// once, the rest wait in a queue of bounded length, first come first served
// (the runner's own bookkeeping, such as a cancel, goes to the front).
//
//   JobPool pool(16, 1024);
//   if (!pool.submit([=] { ... }, JobPool::Order::Back)) answer "could not start";
//
// A worker is started only when a task waits and every worker is busy; a
// worker the system refuses to start is no failure while another one runs
// (the task waits for it). submit is false only when the queue is full or no
// worker runs at all. Once the pool is dropped, its workers end after the
// task they hold; tasks still waiting are dropped with it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace orvo::connect {

class JobPool {
 public:
  enum class Order { Back, Front };

  JobPool(size_t max_workers, size_t max_waiting);
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  bool submit(std::function<void()> task, Order order = Order::Back);
  // Workers that run now (busy or waiting for a task).
  size_t workers() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace orvo::connect
