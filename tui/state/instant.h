// Times of the screen: readings of the monotonic clock, and the durations
// between them.
#pragma once

#include <chrono>

namespace tui {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

}  // namespace tui
