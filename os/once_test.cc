/*
 * Checks that OnceValue runs its maker a single time, both with sixteen threads racing for it and
 * when the first result is a failure.
 */
#include "os/once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "base/error.h"

namespace orvo::os {
namespace {

TEST(OsOnce, ConcurrentFirstUseMakesTheValueOnce) {
  OnceValue<std::string> value;
  std::atomic<int> made{0};
  constexpr int kThreads = 16;
  // Holds the threads back until all 16 have arrived, so that their first calls overlap; the sleep
  // in the maker widens that overlap.
  std::barrier start(kThreads);
  std::vector<const std::string*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = &value.get([&] {
        ++made;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return std::string("context ") + std::to_string(i);
      });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(made.load(), 1);
  // Equal addresses, not just equal text, show that the threads share one stored object.
  for (const auto* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_TRUE(seen[0]->starts_with("context "));
}

TEST(OsOnce, AFailureIsKeptAndNotMadeAgain) {
  OnceValue<Result<int>> value;
  int calls = 0;
  const auto failing = [&]() -> Result<int> {
    ++calls;
    return fail("open failed");
  };
  ASSERT_FALSE(value.get(failing));
  // This maker would succeed, but it must not run.
  const auto& again = value.get([&]() -> Result<int> {
    ++calls;
    return 7;
  });
  EXPECT_EQ(calls, 1);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().render(), "open failed");
}

}  // namespace
}  // namespace orvo::os
