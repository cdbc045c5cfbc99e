// How much of the model's context window is left, as the status line and
// the line chat show it.
//   format_token_count: below 1000 the count; up to 9999 thousands rounded to
//     one decimal ("1.5K"); from 10000 whole thousands, the rest dropped ("12K").
//   format_context_left: "컨텍스트 남음 {}% ({} / {})": the percent left
//     (100 - used*100/window, saturating; 0 for an empty window or a window
//     already overrun) and the two counts.
//   context_usage: ("used", "window") of an object when both are
//     non-negative integers and the window is not 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/json/json.h"

namespace orvo::chat {

std::string format_token_count(uint64_t count);
std::string format_context_left(uint64_t used, uint64_t window);
std::optional<std::pair<uint64_t, uint64_t>> context_usage(const remote::json::Value& v);

}  // namespace orvo::chat
