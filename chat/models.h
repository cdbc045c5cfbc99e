// How a model is named on screen.
//   model_label: the server's "label" when it also names a "provider", else a
//     name made from "model" (its last path part, lower-cased, without an
//     "-it", "-instruct" or "-chat" ending, split at "-", single version
//     digits joined as "3.1", size words such as "8b" upper-cased, words
//     capitalised), followed by the tier: " · 상용 모델", " · 사내 중간 모델",
//     " · 사내 작은 모델". Empty when no name can be made.
//   model_display_name: the label of the listed model with that id ("{} · 내
//     키" for one that runs on the user's own key); for an id not in the list
//     a name made from the id itself (its tier prefix read as the tier), or
//     the id.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"

namespace orvo::chat {

std::string model_label(const remote::json::Value& model);
std::string model_display_name(const std::vector<remote::json::Value>& models, std::string_view id);

}  // namespace orvo::chat
