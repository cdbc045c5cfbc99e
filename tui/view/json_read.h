// Lenient reading of the server's JSON in the transcript: a missing member,
// or one of another type than asked for, reads as empty, none or absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/json.h"

namespace tui::view {

// The member's string, or "".
const std::string& str_member(const remote::json::Value& v, std::string_view name);
// The member's elements, or none when it is not an array.
const remote::json::Array& array_member(const remote::json::Value& v, std::string_view name);
// An integer in the signed 64-bit range; a fraction or a larger integer is none.
std::optional<int64_t> i64_member(const remote::json::Value& v, std::string_view name);
// A non-negative integer.
std::optional<uint64_t> u64_member(const remote::json::Value& v, std::string_view name);

}  // namespace tui::view
