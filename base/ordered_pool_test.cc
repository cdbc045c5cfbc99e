#include "base/ordered_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each even item waits for the odd one after it to be done, so every pair
// is done out of order when there is a thread to do the odd one meanwhile.
class PairedWork {
 public:
  explicit PairedWork(bool out_of_order) : out_of_order_(out_of_order) {}
  std::string operator()(int n) {
    std::unique_lock lock(mu_);
    threads_.insert(std::this_thread::get_id());
    if (n % 2 == 0 && out_of_order_) {
      changed_.wait(lock, [&] { return done_.contains(n + 1); });
      late_.push_back(n);
    }
    done_.insert(n);
    changed_.notify_all();
    return std::to_string(n);
  }
  std::vector<int> late() const { return late_; }
  size_t threads() const { return threads_.size(); }
  bool ran_on(std::thread::id id) const { return threads_.contains(id); }

 private:
  const bool out_of_order_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::set<int> done_;
  std::vector<int> late_;  // even items, each done after the one after it
  std::set<std::thread::id> threads_;
};

TEST(OrderedPool, ResultsComeInTheOrderPushedWithAFewHeld) {
  for (size_t workers : {0u, 1u, 4u}) {
    PairedWork work(workers > 0);
    OrderedPool<int, std::string> pool(workers, [&](int& n) { return work(n); });
    std::vector<std::string> got;
    // Pushed two by two: a thread that waits in an even item while the
    // caller pops has the next one to wait for.
    for (int n = 0; n < 2000; n += 2) {
      while (pool.size() >= 16) got.push_back(*pool.pop());
      pool.push(n);
      pool.push(n + 1);
    }
    while (auto out = pool.pop()) got.push_back(std::move(*out));
    ASSERT_EQ(got.size(), 2000u) << workers;
    for (int n = 0; n < 2000; ++n) ASSERT_EQ(got[static_cast<size_t>(n)], std::to_string(n));
    if (workers > 0) {
      EXPECT_EQ(work.late().size(), 1000u);
    }
    // The workers and the caller, no more.
    EXPECT_LE(work.threads(), workers + 1);
    if (workers == 0) {
      EXPECT_EQ(work.threads(), 1u);
      EXPECT_TRUE(work.ran_on(std::this_thread::get_id()));
    }
  }
}

// After stop, the item begun finishes and is given; no later one begins.
TEST(OrderedPool, StopBeginsNothingMore) {
  std::mutex mu;
  std::condition_variable changed;
  bool begun = false, go_on = false;
  std::atomic<int> runs = 0;
  {
    OrderedPool<int, int> pool(1, [&](int& n) {
      ++runs;
      std::unique_lock lock(mu);
      begun = true;
      changed.notify_all();
      changed.wait(lock, [&] { return go_on; });
      return n * 10;
    });
    for (int n = 1; n <= 10; ++n) pool.push(n);
    {
      std::unique_lock lock(mu);
      changed.wait(lock, [&] { return begun; });
    }
    pool.stop();
    {
      std::lock_guard hold(mu);
      go_on = true;
    }
    changed.notify_all();
    EXPECT_EQ(pool.pop(), 10);
    EXPECT_EQ(pool.pop(), std::nullopt);
  }
  EXPECT_EQ(runs, 1);
}

}  // namespace
