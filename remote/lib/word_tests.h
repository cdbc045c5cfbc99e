// Word tests shared by the hard blocks, the classifiers, the allow rules and
// the protection of other work.
//   looks_outside_path  the word (or its part after the first '=') looks like
//                       a path outside the working folder: home variables,
//                       '/', '~' or '\\' at the start, a ".." piece, a drive
//   find_equals         position of the first '='
//   is_device_path      a /dev/ path that writing to would damage (not tty,
//                       null, zero, the std streams or /dev/fd/)
//   protect::pattern_matches  glob ('*', '?', [set] with ranges, no negation)
//                       over the whole name, both sides fully lower-cased
//   danger::kill_targets  the target words of a kill command's arguments
//   danger::pid_list_only the lowered arguments of taskkill or Stop-Process
//                       name only process ids
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote {

bool looks_outside_path(std::string_view word);
std::optional<size_t> find_equals(std::string_view text);
bool is_device_path(std::string_view word);

namespace protect {
// The characters of a text after full Unicode lower-casing.
std::vector<char32_t> glob_chars(std::string_view text);
bool pattern_matches(std::string_view pattern, std::string_view name);
}  // namespace protect

namespace danger {
std::vector<std::string> kill_targets(const std::vector<std::string>& words);
bool pid_list_only(const std::vector<std::string>& lowered_words);
}  // namespace danger

}  // namespace remote
