// How the chat's waiting loops pass time: the follow's 700 ms between polls,
// the event stream's second between connections, the goal wait's limit.
// Empty members use the real clock and sleep on the calling thread; tests
// give their own so that nothing waits on the wall clock.
#pragma once

#include <chrono>
#include <functional>

namespace orvo::chat {

struct Pacing {
  std::function<void(std::chrono::milliseconds)> sleep{};
  std::function<std::chrono::steady_clock::time_point()> now{};

  void pause(std::chrono::milliseconds d) const;
  std::chrono::steady_clock::time_point clock() const;
};

}  // namespace orvo::chat
