/*
 * Eight threads change two guarded values, one through lock() and one through with(), and the
 * totals show whether a change was lost.
 */
#include "base/guarded.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(Guarded, ChangesFromManyThreadsAreNeverLost) {
  Guarded<std::vector<int>> list;
  Guarded<long> sum;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        list.lock()->push_back(t);
        sum.with([](long& s) { s += 1; });
      }
    });
  }
  // Joining first makes the totals final: 8 * 1000 each.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(list.lock()->size(), 8000u);
  EXPECT_EQ(sum.with([](const long& s) { return s; }), 8000);
}

}  // namespace
