// Texts of the agent's answers as the chat shows them.
//   json_value_text: an item of an answer's list as text: null is empty, a
//     string is itself, an object gives its "text" member (empty when that is
//     no string), any other value its compact JSON; cleaned for the terminal.
//   strip_bold_markers: "**" removed, the inline markers outside code
//     unescaped, backticks removed, links written out, cleaned for the
//     terminal.
//   collect_plain_texts: strip_bold_markers of json_value_text of each
//     element of a list (follow-ups, notes, list items).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "remote/json/json.h"

namespace orvo::chat {

std::string json_value_text(const remote::json::Value& v);
std::string strip_bold_markers(std::string_view text);
std::vector<std::string> collect_plain_texts(const remote::json::Array& values);

}  // namespace orvo::chat
