/*
 * Reads members out of parsed JSON without failing on an unexpected shape. The pointers and array
 * references handed out point into the value passed in, so that value must outlive them; strings,
 * booleans and numbers are returned as copies.
 */
#include "chat/json_read.h"

#include <limits>

namespace orvo::chat {
namespace json = remote::json;

std::string json_str_field(const json::Value& v, std::string_view name) {
  const json::Value* m = v.find(name);
  return m && m->is_string() ? m->as_string() : std::string();
}

std::optional<bool> json_bool_field(const json::Value& v, std::string_view name) {
  const json::Value* m = v.find(name);
  if (!m || !m->is_bool()) return std::nullopt;
  return m->as_bool();
}

std::optional<int64_t> json_i64(const json::Value* v) {
  if (!v) return std::nullopt;
  if (v->kind() == json::Kind::Negative) return v->as_negative();
  // The comparison is made unsigned, before the cast: 9223372036854775807 passes, while
  // 9223372036854775808 gives none instead of turning negative.
  if (v->kind() == json::Kind::Unsigned &&
      v->as_unsigned() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return static_cast<int64_t>(v->as_unsigned());
  }
  return std::nullopt;
}

const json::Value* json_at(const json::Value& v, std::string_view path) {
  const json::Value* at = &v;
  // For "/options/goal" the first round looks up "options" and leaves "/goal", the second looks up
  // "goal" and leaves nothing. A missing member ends the walk with null; an empty path returns the
  // value itself.
  while (at && !path.empty()) {
    if (path.front() == '/') path.remove_prefix(1);
    const size_t slash = path.find('/');
    at = at->find(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  return at;
}

const json::Array& json_array_field(const json::Value& v, std::string_view name) {
  // A static empty array lets the function return a reference when there is no array to refer to.
  static const json::Array kEmpty;
  const json::Value* m = v.find(name);
  return m && m->is_array() ? m->as_array() : kEmpty;
}

}  // namespace orvo::chat
