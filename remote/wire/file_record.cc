#include "remote/wire/file_record.h"

namespace remote::wire {

std::optional<std::pair<std::string, std::string>> read_path_text(const json::Value& v) {
  auto out = read_path(v);
  if (!out) return out;
  const json::Value* text = v.find("text");
  if (text && text->is_string()) out->second = text->as_string();
  return out;
}

std::optional<std::pair<std::string, std::string>> read_path(const json::Value& v) {
  const json::Value* path = v.find("path");
  if (!path || !path->is_string()) return std::nullopt;
  return std::pair(path->as_string(), std::string());
}

}  // namespace remote::wire
