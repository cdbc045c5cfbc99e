#include "remote/wire/pretty_fields.h"

namespace remote::wire {
namespace {

template <class V>
json::Value map_value(const std::map<std::string, V>& map) {
  // A json::Object keeps its members in the byte order of their names, which
  // is the order of the map's keys.
  json::Object o;
  for (const auto& [key, value] : map) o.put(key, json::Value(value));
  return o;
}

}  // namespace

void PrettyRecord::put(std::string_view name, const json::Value& value) {
  out_ += has_member_ ? ",\n  " : "\n  ";
  has_member_ = true;
  json::append_quoted(out_, name);
  out_ += ": ";
  // The value's own pretty text, every line after its first moved one level
  // in (strings never hold a raw line feed, so only layout breaks are moved).
  for (const char c : json::to_pretty_text(value)) {
    out_ += c;
    if (c == '\n') out_ += "  ";
  }
}

std::string PrettyRecord::finish() && {
  out_ += has_member_ ? "\n}" : "}";
  return std::move(out_);
}

void write_pretty_str_field(PrettyRecord& w, std::string_view name, std::string_view value) {
  w.put(name, json::Value(value));
}
void write_pretty_opt_str_field(PrettyRecord& w, std::string_view name,
                                const std::optional<std::string>& value) {
  w.put(name, json::Value(value));
}
void write_pretty_bool_field(PrettyRecord& w, std::string_view name, bool value) {
  w.put(name, json::Value(value));
}
void write_pretty_u32_field(PrettyRecord& w, std::string_view name, uint32_t value) {
  w.put(name, json::Value(value));
}
void write_pretty_u64_field(PrettyRecord& w, std::string_view name, uint64_t value) {
  w.put(name, json::Value(value));
}
void write_pretty_map_field(PrettyRecord& w, std::string_view name,
                            const std::map<std::string, std::string>& value) {
  w.put(name, map_value(value));
}
void write_pretty_map_field_b(PrettyRecord& w, std::string_view name,
                              const std::map<std::string, int64_t>& value) {
  w.put(name, map_value(value));
}
void write_pretty_map_field_c(PrettyRecord& w, std::string_view name,
                              const std::map<std::string, uint64_t>& value) {
  w.put(name, map_value(value));
}

}  // namespace remote::wire
