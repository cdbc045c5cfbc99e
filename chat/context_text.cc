/*
 * Turns token counts into short text for display and reads them from a JSON object, using integer
 * arithmetic for the percentage.
 */
#include "chat/context_text.h"

#include <cstdio>
#include <limits>

namespace orvo::chat {

std::string format_token_count(uint64_t count) {
  if (count < 1000) return std::to_string(count);
  if (count < 10000) {
    char buf[16];
    // Rounding can carry over: 9999 prints as "10.0K", while 10000 takes the branch below and
    // prints "10K".
    std::snprintf(buf, sizeof buf, "%.1fK", static_cast<double>(count) / 1000.0);
    return buf;
  }
  return std::to_string(count / 1000) + "K";
}

std::string format_context_left(uint64_t used, uint64_t window) {
  uint64_t percent = 0;
  if (window != 0) {
    // Multiplying first keeps the division precise, but would wrap for huge counts, so the product
    // is capped.
    const uint64_t product = used > std::numeric_limits<uint64_t>::max() / 100
                                 ? std::numeric_limits<uint64_t>::max()
                                 : used * 100;
    const uint64_t q = product / window;
    // The values are unsigned, so 100 - q would wrap once q passes 100; 150 used of 100 gives 0.
    percent = q <= 100 ? 100 - q : 0;
  }
  return "컨텍스트 남음 " + std::to_string(percent) + "% (" + format_token_count(used) + " / " +
         format_token_count(window) + ")";
}

std::optional<std::pair<uint64_t, uint64_t>> context_usage(const remote::json::Value& v) {
  const remote::json::Value* used = v.find("used");
  const remote::json::Value* window = v.find("window");
  if (!used || !window || used->kind() != remote::json::Kind::Unsigned ||
      window->kind() != remote::json::Kind::Unsigned || window->as_unsigned() == 0) {
    return std::nullopt;
  }
  return std::pair{used->as_unsigned(), window->as_unsigned()};
}

}  // namespace orvo::chat
