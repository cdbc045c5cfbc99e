// Whole-file masking of a file judged secret by its path: how much of it may
// be shown is decided by its name and content.
//   mask_file(path, content): key stores, binary and undecodable content give
//     a withheld-file message; PEM, JSON and XML keep their structure without
//     values; any other text keeps its keys without values. Never fails.
//   mask_json(text): every JSON value becomes "\"[MASKED:secret]\"", keys,
//     brackets, separators and layout stay; none when the text is not JSON.
//   mask_markup(text): CDATA sections, comments, attribute values and
//     element text become "[MASKED:secret]".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mask {

std::string mask_file(std::string_view path, std::string_view content);
std::optional<std::string> mask_json(std::string_view text);
std::string mask_markup(std::string_view text);

}  // namespace mask
