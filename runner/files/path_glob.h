// The path-pattern matcher of the glob arguments.
//   glob_path_matches(pattern, text): a pattern without '/' is matched against
//     the last '/'-part of the text only, one with '/' against the whole text.
//     "**" counts as "*"; '*' matches any run of bytes, '/' included; '?'
//     exactly one byte; every other byte itself. Case-sensitive, bytewise.
#pragma once

#include <string_view>

namespace remote {

bool glob_path_matches(std::string_view pattern, std::string_view text);

}  // namespace remote
