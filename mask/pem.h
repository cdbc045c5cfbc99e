// Line-wise masking of secret files that are text.
//   has_pem_begin(text): the PEM opening boundary prefix "-----BEGIN " occurs.
//   mask_pem_lines(text): PEM boundary lines kept (trimmed), every stretch of
//     other non-empty lines one "[MASKED:secret]" line; every line ends in LF.
//   mask_config_text(text): mask_pem_lines when the text holds a PEM opening
//     boundary, otherwise every line through mask_config_line with its line
//     ending kept.
//   mask_config_line(line): one line without its ending. Keys, separators,
//     section headers, document markers, list dashes, "export", comment
//     markers and indentation stay; values and comment text become
//     "[MASKED:secret]"; a line that is not key and value is masked whole.
//     What stays still passes mask_text, so a secret inside a section header
//     or a quoted key does not go out in the clear.
#pragma once

#include <string>
#include <string_view>

namespace mask {

bool has_pem_begin(std::string_view text);
std::string mask_pem_lines(std::string_view text);
std::string mask_config_text(std::string_view text);
std::string mask_config_line(std::string_view line);

}  // namespace mask
