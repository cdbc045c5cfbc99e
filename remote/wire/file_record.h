// A file record {"path": ..., "text": ...} read leniently: the path must be a
// string, a text that is missing or not a string reads as empty.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/json/json.h"

namespace remote::wire {

std::optional<std::pair<std::string, std::string>> read_path_text(const json::Value& v);
// The path alone, with an empty text.
std::optional<std::pair<std::string, std::string>> read_path(const json::Value& v);

}  // namespace remote::wire
