/*
 * Passes time through the functions a Pacing holds, or through the standard library where one is
 * empty.
 */
#include "chat/pacing.h"

#include <thread>

namespace orvo::chat {

void Pacing::pause(std::chrono::milliseconds d) const {
  if (sleep) {
    sleep(d);
  } else {
    std::this_thread::sleep_for(d);
  }
}

std::chrono::steady_clock::time_point Pacing::clock() const {
  return now ? now() : std::chrono::steady_clock::now();
}

}  // namespace orvo::chat
