// The numbers of a typed choice such as "1, 3 4": the tokens between either
// of two separator characters (empty tokens skipped) that are decimal
// numbers from 1 to a maximum, an optional leading '+' allowed; every other
// token is skipped.
//
//   NumberTokens t{.text = "2,+3 x 9", .seps = {',', ' '}, .max = 5};
//   while (auto n = device::next_number_token(t)) ...   // 2, 3
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvo::device {

struct NumberTokens {
  std::string_view text;
  char seps[2] = {',', ' '};
  uint64_t max = 0;
  size_t pos = 0;  // where the next token starts
};

std::optional<uint64_t> next_number_token(NumberTokens& state);

// One token's number: decimal digits after at most one '+', from 1 to the
// maximum; none for anything else (an empty token, a sign alone, a value out
// of range).
std::optional<uint64_t> choice_number(std::string_view token, uint64_t max);

}  // namespace orvo::device
