// Word tests shared by the hard blocks, the classifiers, the allow rules and
// the protection of other work.
//   looks_outside_path  the word (or its part after the first '=') looks like
//                       a path outside the working folder: home variables,
//                       '/', '~' or '\\' at the start, a ".." piece, a drive
//   find_equals         position of the first '='
//   is_device_path      a /dev/ path that writing to would damage (not tty,
//                       null, zero, the std streams or /dev/fd/)
//   pid_word            a decimal process id ('+' allowed) that fits 32 bits
//                       and is above 1
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote {

bool looks_outside_path(std::string_view word);
std::optional<size_t> find_equals(std::string_view text);
bool is_device_path(std::string_view word);
std::optional<uint32_t> pid_word(std::string_view word);

}  // namespace remote
