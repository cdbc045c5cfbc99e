// How the screen starts a worker: a detached thread that nobody joins. The
// worker owns what it was given (copies, a sender clone, the shared client)
// and talks back only through its sender.
#pragma once

#include <functional>
#include <source_location>

namespace tui {

// A worker that fails unexpectedly ends the chat cleanly (tui/loop/panic.h).
void detach_worker(std::function<void()> body,
                   std::source_location where = std::source_location::current());

// Why a worker could not start its request: the screen has no server client.
inline constexpr const char* kNoServerText = "서버 연결이 없습니다";

}  // namespace tui
