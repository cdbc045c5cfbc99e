// Callbacks that the chat session's readers call from a worker thread and
// that turn what they report into screen messages. Each holds only a copy
// of the sender.
//   stream_progress_closure: for each "run_live" object of a run stream,
//     posts RunProgress with the object.
//   created_turn_notice_closure: while creating a turn waits for a server
//     that is restarting, posts the error-level notice
//     "서버가 다시 시작되는 중이라 기다립니다".
#pragma once

#include <functional>

#include "base/json/json.h"
#include "tui/message/channel.h"

namespace tui {

inline constexpr const char* kServerRestartingNotice = "서버가 다시 시작되는 중이라 기다립니다";

std::function<void(const remote::json::Value&)> stream_progress_closure(EventSender tx);
std::function<void()> created_turn_notice_closure(EventSender tx);

}  // namespace tui
