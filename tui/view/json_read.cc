/*
 * Looks up a member by name and checks its kind before taking the value, so a mismatch gives a
 * fallback and not an error. The two readers that return references fall back to function-local
 * statics, which stay valid after the call.
 */
#include "tui/view/json_read.h"

#include <limits>

namespace tui::view {

using remote::json::Kind;
using remote::json::Value;

const std::string& str_member(const Value& v, std::string_view name) {
  static const std::string kEmpty;
  const Value* m = v.find(name);
  return m && m->is_string() ? m->as_string() : kEmpty;
}

const remote::json::Array& array_member(const Value& v, std::string_view name) {
  static const remote::json::Array kNone;
  const Value* m = v.find(name);
  return m && m->is_array() ? m->as_array() : kNone;
}

std::optional<int64_t> i64_member(const Value& v, std::string_view name) {
  const Value* m = v.find(name);
  if (!m) return std::nullopt;
  if (m->kind() == Kind::Negative) return m->as_negative();
  // 9223372036854775807 still passes; anything larger falls through to none, since the cast would
  // turn it negative.
  if (m->kind() == Kind::Unsigned &&
      m->as_unsigned() <= uint64_t{std::numeric_limits<int64_t>::max()})
    return static_cast<int64_t>(m->as_unsigned());
  return std::nullopt;
}

std::optional<uint64_t> u64_member(const Value& v, std::string_view name) {
  const Value* m = v.find(name);
  if (m && m->kind() == Kind::Unsigned) return m->as_unsigned();
  return std::nullopt;
}

}  // namespace tui::view
