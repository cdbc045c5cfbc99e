// The words of a typed command line and the numbers typed as its arguments.
//   split_words: the text split at Unicode white space, empty words dropped.
//   parse_count: decimal digits with an optional leading "+" as an unsigned
//     64-bit number; anything else (a sign alone, "-", an overflow) is none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::chat {

std::vector<std::string> split_words(std::string_view text);
std::optional<uint64_t> parse_count(std::string_view word);

}  // namespace orvo::chat
