// Process-name patterns of the kill commands (pkill, killall, taskkill /im,
// Stop-Process -Name), as the protection and the hard blocks compare them.
//   pattern_matches(pattern, name)  glob ('*', '?', [set] with ranges, no
//                                   negation) over the whole name, both sides
//                                   fully lower-cased
//   glob_chars(text)                the characters of a text after full
//                                   Unicode lower-casing
#pragma once

#include <string_view>
#include <vector>

namespace remote::protect {

std::vector<char32_t> glob_chars(std::string_view text);
bool pattern_matches(std::string_view pattern, std::string_view name);

}  // namespace remote::protect
