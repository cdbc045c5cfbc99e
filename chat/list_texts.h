// Lists of texts made from a turn's result record.
//   collect_plain_texts: for each element of a list (follow-ups, notes, list
//     items), its item text with the bold and inline markers removed
//     (json_value_text, then strip_bold_markers, chat/answer_text.h).
#pragma once

#include <string>
#include <vector>

#include "base/json/json.h"

namespace orvo::chat {

std::vector<std::string> collect_plain_texts(const remote::json::Array& values);

}  // namespace orvo::chat
