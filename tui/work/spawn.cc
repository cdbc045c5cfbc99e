#include "tui/work/spawn.h"

#include <thread>

namespace tui {

void detach_worker(std::function<void()> body) {
  std::thread(std::move(body)).detach();
}

}  // namespace tui
