/*
 * Splits a text at two separator characters and yields its whole numbers from 1 to max, one per
 * call, with the position kept in the caller's state.
 */
#include "client/device/number_tokens.h"

#include <algorithm>
#include <charconv>

namespace orvo::device {

std::optional<uint64_t> choice_number(std::string_view token, uint64_t max) {
  if (token.starts_with('+')) token.remove_prefix(1);
  if (token.empty() || !std::ranges::all_of(token, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  uint64_t v = 0;
  const auto [stop, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
  // Digits alone can still overflow 64 bits, which from_chars reports through ec.
  if (ec != std::errc() || stop != token.data() + token.size() || v < 1 || v > max) {
    return std::nullopt;
  }
  return v;
}

std::optional<uint64_t> next_number_token(NumberTokens& state) {
  const auto is_sep = [&](char c) { return c == state.seps[0] || c == state.seps[1]; };
  while (state.pos < state.text.size()) {
    size_t end = state.pos;
    while (end < state.text.size() && !is_sep(state.text[end])) ++end;
    const std::string_view token = state.text.substr(state.pos, end - state.pos);
    // Moves past the token before judging it, so a rejected one is skipped: "x,2" yields 2.
    state.pos = end < state.text.size() ? end + 1 : end;
    if (const std::optional<uint64_t> n = choice_number(token, state.max)) return n;
  }
  return std::nullopt;
}

}  // namespace orvo::device
