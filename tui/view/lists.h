// Small list steps of the transcript view.
//   collect_nonempty: the texts that are not empty, in order.
//   collect_lines: a text's lines, split at "\n" and "\r\n".
//   collect_helper_rows: the display texts of JSON values (one nested
//     array looked into) that are not blank after trimming: a string
//     itself, an object's "text", any other value its JSON form; cleaned
//     for the terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"

namespace tui::view {

std::vector<std::string> collect_nonempty(const std::vector<std::string>& texts);
std::vector<std::string> collect_lines(std::string_view text);
std::vector<std::string> collect_helper_rows(const remote::json::Array& values);

}  // namespace tui::view
