/*
 * Passes a worker's body and its caller's location to spawn_worker.
 */
#include "tui/work/spawn.h"

#include "tui/loop/panic.h"

namespace tui {

void detach_worker(std::function<void()> body, std::source_location where) {
  spawn_worker(std::move(body), where);
}

}  // namespace tui
