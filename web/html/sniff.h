// The charset an HTML document declares in its own text.
//   sniff_charset(text): the name after the first "charset=" (any ASCII case,
//     anywhere: a meta tag, a Content-Type value in one, even a script),
//     quotes skipped, lower-cased; nothing when the keyword is absent or no
//     name follows it. The caller maps the name to an encoding.
//   sniff_body_charset(body): the same over the first kSniffWindow bytes of
//     an undecoded body, for a page whose Content-Type names no charset.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace web::html {

inline constexpr size_t kSniffWindow = 2048;

std::optional<std::string> sniff_charset(std::string_view text);
std::optional<std::string> sniff_body_charset(std::string_view body);

}  // namespace web::html
