/*
 * Feeds sixteen pipes from sixteen writer threads at once and checks that each capture holds just
 * its own pipe's bytes and that each end callback ran once.
 */
#include "runner/exec/pump.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orvo::os {
namespace {

TEST(PumpPipe, ReadsManyPipesAtOnceToTheirEnds) {
  constexpr int kPipes = 16;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<int> ends(kPipes, 0);
  std::vector<std::shared_ptr<OutputCapture>> captures;
  std::vector<std::thread> writers;
  for (int i = 0; i < kPipes; ++i) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    captures.push_back(*new_capture(1 << 20));
    ASSERT_TRUE(pump_pipe(fds[0], captures.back(), [&, i] {
      std::lock_guard lock(mu);
      ++ends[i];
      cv.notify_all();
    }));
    // Each writer sends 100,000 bytes of its own letter in uneven pieces.
    writers.emplace_back([fd = fds[1], i] {
      // Block sizes differ by pipe: at i = 15 a block is 1555 bytes, so 64 full blocks give 99,520
      // and a last piece of 480 completes the 100,000.
      const std::string block(1000 + 37 * i, static_cast<char>('a' + i));
      size_t sent = 0;
      while (sent < 100000) {
        const size_t n = std::min(block.size(), 100000 - sent);
        ASSERT_EQ(write(fd, block.data(), n), static_cast<ssize_t>(n));
        sent += n;
      }
      // Closing the last write end is what lets the reader see the end of the pipe.
      close(fd);
    });
  }
  for (auto& w : writers) w.join();
  std::unique_lock lock(mu);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] {
    return std::all_of(ends.begin(), ends.end(), [](int n) { return n > 0; });
  }));
  for (int i = 0; i < kPipes; ++i) {
    // The wait above accepts any count over zero, so a callback that ran twice is caught here.
    EXPECT_EQ(ends[i], 1) << i;
    EXPECT_EQ(collect_child_output(*captures[i]).text, std::string(100000, 'a' + i)) << i;
  }
}

}  // namespace
}  // namespace orvo::os
