// Small text and list helpers shared by the command checks and the runner.
//   split_key_value     "  A = b " -> ("A", "b"); none without '=' or with an
//                       empty side (sides trimmed of Unicode White_Space)
//   parse_key_values    "a=1, b=2, junk" -> the pairs of the ','-pieces
//   concat_pieces       every text indented by two spaces
//   skip_for_commands   the simple commands whose program is not "for"
//   shift_positions     (start, end) pairs moved right by the insertion points
//                       before them
//   clone_strings       copies with ASCII letters lower-cased
//   collect_split       a text split at one character, empty pieces kept
//   collect_chars       the code points of a UTF-8 text
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "remote/shell/command.h"

namespace remote {

std::optional<std::pair<std::string, std::string>> split_key_value(std::string_view text);
std::vector<std::pair<std::string, std::string>> parse_key_values(std::string_view text);
std::vector<std::string> concat_pieces(const std::vector<std::string>& texts);
std::vector<SimpleCommand> skip_for_commands(const std::vector<SimpleCommand>& commands);
std::vector<std::pair<size_t, size_t>> shift_positions(
    const std::vector<std::pair<size_t, size_t>>& positions, const std::vector<size_t>& inserts);
std::vector<std::string> clone_strings(const std::vector<std::string>& texts);
std::vector<std::string_view> collect_split(std::string_view text, char sep);
std::vector<char32_t> collect_chars(std::string_view text);

}  // namespace remote
