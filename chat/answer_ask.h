// Posting one answer to an ask from the line chat, reporting a failure.
//
//   if (!chat::answer_ask(state, id, "이번만 허용")) ...  // the warning was printed
//
// answer_ask posts with the state's client and namespace and the runner's
// key when one is registered; a failure prints "  응답을 보내지 못했습니다: "
// with the error and its causes (warning style) and gives false.
// refusal_option: the first text of the ask's "options" that contains
// "거절", else "거절".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json/json.h"
#include "chat/state.h"

namespace orvo::chat {

bool answer_ask(const ChatState& state, int64_t ask_id, std::string_view text);
std::string refusal_option(const remote::json::Value& ask);

}  // namespace orvo::chat
