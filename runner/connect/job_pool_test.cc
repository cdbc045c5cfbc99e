/*
 * Checks how the job pool shares out its threads: the cap on tasks running at once, the order in
 * which queued tasks start, the refusal when the queue is full, and a system that grants fewer
 * threads than asked for. The first two tests use Gate tasks, which hold their workers so that
 * counts can be read at a known moment, then open the gate. The last runs in a child process, so
 * that its changed account and thread limit stay out of the other tests.
 */
#include "runner/connect/job_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "testing/thread_limit.h"

namespace orvo::connect {
namespace {

// Tasks that hold their worker until the gate opens, counting how many ran
// at once.
struct Gate {
  std::mutex mu;
  std::condition_variable changed;
  bool open = false;
  int running = 0, most = 0, done = 0;
  std::vector<std::string> order;

  std::function<void()> task(std::string name = "") {
    return [this, name] {
      std::unique_lock lock(mu);
      // Counted under mu on entry, so most is the highest number of tasks that were inside
      // together.
      most = std::max(most, ++running);
      order.push_back(name);
      changed.notify_all();
      // The wait lets go of mu, so other tasks can enter and be counted while this one keeps its
      // worker.
      changed.wait(lock, [&] { return open; });
      --running;
      ++done;
      changed.notify_all();
    };
  }
  void wait_running(int n) {
    std::unique_lock lock(mu);
    changed.wait(lock, [&] { return running == n; });
  }
  void release_and_wait_done(int n) {
    std::unique_lock lock(mu);
    // open stays true, so tasks that start later pass their wait without stopping.
    open = true;
    changed.notify_all();
    changed.wait(lock, [&] { return done == n; });
  }
};

TEST(JobPool, RunsAtMostItsWorkersAtOnceAndTheRestInTurn) {
  Gate gate;
  {
    JobPool pool(4, 100);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(pool.submit(gate.task()));
    gate.wait_running(4);
    EXPECT_EQ(pool.workers(), 4u);
    gate.release_and_wait_done(40);
  }
  EXPECT_EQ(gate.most, 4);
}

TEST(JobPool, AFullQueueRefusesAndBookkeepingGoesFirst) {
  Gate gate;
  {
    JobPool pool(1, 3);
    ASSERT_TRUE(pool.submit(gate.task("first")));
    // Without this wait "first" could still sit in the queue and take one of its three places, and
    // a later submit would be refused too early.
    gate.wait_running(1);
    ASSERT_TRUE(pool.submit(gate.task("a")));
    ASSERT_TRUE(pool.submit(gate.task("b")));
    ASSERT_TRUE(pool.submit(gate.task("cancel"), JobPool::Order::Front));
    EXPECT_FALSE(pool.submit(gate.task("one too many")));
    gate.release_and_wait_done(4);
  }
  EXPECT_EQ(gate.order, (std::vector<std::string>{"first", "cancel", "a", "b"}));
}

// Under a process limit the system refuses new threads: the tasks wait for
// the workers it allowed and none is lost. 300 tasks with two more threads
// to be had; exits 0 when all ran.
[[noreturn]] void run_under_a_thread_limit() {
  // Each exit code names the step that failed: 2 the account, 3 the limit, 4 a refused task or too
  // many workers.
  if (!testing_support::take_own_account()) std::_Exit(2);
  if (!testing_support::allow_threads(2)) std::_Exit(3);
  std::atomic<int> ran{0};
  std::mutex mu;
  std::condition_variable all_ran;
  int taken = 0;
  {
    JobPool pool(16, 1000);
    for (int i = 0; i < 300; ++i) {
      taken += pool.submit([&] {
                     std::lock_guard lock(mu);
                     // Counting under mu keeps the last notice from falling between the waiter's
                     // check and its sleep.
                     if (++ran == 300) all_ran.notify_all();
                   })
                   .has_value();
    }
    if (taken != 300 || pool.workers() >= 16) std::_Exit(4);
    std::unique_lock lock(mu);
    all_ran.wait(lock, [&] { return ran == 300; });
  }
  std::_Exit(0);
}

TEST(JobPoolDeathTest, ThreadsRefusedByTheSystemOnlyMakeTasksWait) {
  EXPECT_EXIT(run_under_a_thread_limit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvo::connect
