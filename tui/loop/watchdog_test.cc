#include "tui/loop/watchdog.h"

#include <gtest/gtest.h>

#include <optional>

namespace tui {
namespace {

using std::chrono::milliseconds;

// The watchdog on a clock that moves only when it sleeps; `on_sleep` may
// change the flags at a given time.
struct Timeline {
  Instant t0 = Clock::now();
  Instant now = t0;
  std::shared_ptr<std::atomic<bool>> interrupted = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  std::optional<milliseconds> expired_at;
  std::function<void(milliseconds)> on_sleep = [](milliseconds) {};

  void run() {
    watchdog(interrupted, done, [this] { expired_at = elapsed(); },
             {.now = [this] { return now; },
              .sleep =
                  [this](milliseconds d) {
                    now += d;
                    on_sleep(elapsed());
                  }});
  }
  milliseconds elapsed() const { return std::chrono::duration_cast<milliseconds>(now - t0); }
};

TEST(Watchdog, EndsAtTheDoneFlagWithoutAnInterrupt) {
  Timeline t;
  t.on_sleep = [&](milliseconds at) {
    if (at >= milliseconds(1000)) t.done->store(true);
  };
  t.run();
  EXPECT_FALSE(t.expired_at);
  EXPECT_EQ(t.elapsed(), milliseconds(1000));
}

TEST(Watchdog, AnInterruptTheLoopTurnsIntoAnEndIsLeftAlone) {
  Timeline t;
  t.on_sleep = [&](milliseconds at) {
    if (at == milliseconds(400)) t.interrupted->store(true);
    if (at >= milliseconds(2300)) t.done->store(true);  // 1.9 s later
  };
  t.run();
  EXPECT_FALSE(t.expired_at);
}

TEST(Watchdog, AnInterruptNotEndedWithinTwoSecondsExpires) {
  Timeline t;
  t.on_sleep = [&](milliseconds at) {
    if (at == milliseconds(400)) t.interrupted->store(true);
  };
  t.run();
  // Seen at 400 ms; expired at the first look 2 s after that.
  EXPECT_EQ(t.expired_at, milliseconds(2400));
}

}  // namespace
}  // namespace tui
