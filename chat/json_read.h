// Lenient reading of the server's JSON answers: a missing member, or one of
// another type, counts as empty, false or absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/json.h"

namespace orvo::chat {

// The member's string, empty when the value is no object or the member is
// missing or not a string.
std::string json_str_field(const remote::json::Value& v, std::string_view name);
// The member's boolean, or none.
std::optional<bool> json_bool_field(const remote::json::Value& v, std::string_view name);
// An integer that fits a signed 64-bit number, or none (floats, texts and
// values above the range included).
std::optional<int64_t> json_i64(const remote::json::Value* v);
// The value at a "/a/b" path of object members, or null.
const remote::json::Value* json_at(const remote::json::Value& v, std::string_view path);
// The member's array, or an empty one.
const remote::json::Array& json_array_field(const remote::json::Value& v, std::string_view name);

}  // namespace orvo::chat
