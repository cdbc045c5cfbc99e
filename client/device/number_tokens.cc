#include "client/device/number_tokens.h"

#include <algorithm>
#include <charconv>

namespace orvo::device {

std::optional<uint64_t> next_number_token(NumberTokens& state) {
  const auto is_sep = [&](char c) { return c == state.seps[0] || c == state.seps[1]; };
  while (state.pos < state.text.size()) {
    size_t end = state.pos;
    while (end < state.text.size() && !is_sep(state.text[end])) ++end;
    std::string_view token = state.text.substr(state.pos, end - state.pos);
    state.pos = end < state.text.size() ? end + 1 : end;
    if (token.starts_with('+')) token.remove_prefix(1);
    if (token.empty() || !std::ranges::all_of(token, [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    uint64_t v = 0;
    const auto [stop, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    if (ec == std::errc() && stop == token.data() + token.size() && v >= 1 && v <= state.max) {
      return v;
    }
  }
  return std::nullopt;
}

}  // namespace orvo::device
