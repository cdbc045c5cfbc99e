/*
 * Three independent helpers that turn texts or JSON values into lists of strings in input order.
 */
#include "tui/view/lists.h"

#include "base/utf8.h"
#include "chat/answer_text.h"

namespace tui::view {

std::vector<std::string> collect_nonempty(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts)
    if (!t.empty()) out.push_back(t);
  return out;
}

std::vector<std::string> collect_lines(std::string_view text) {
  std::vector<std::string> out;
  // An empty text gives one empty line, and "a\n" gives "a" and "", unlike source_lines in the
  // Markdown reader.
  for (size_t at = 0;;) {
    const size_t nl = text.find('\n', at);
    std::string_view line = text.substr(at, nl == text.npos ? text.npos : nl - at);
    // A "\r" goes only when a line feed follows it; one at the very end of the text stays.
    if (nl != text.npos && line.ends_with('\r')) line.remove_suffix(1);
    out.emplace_back(line);
    if (nl == text.npos) return out;
    at = nl + 1;
  }
}

std::vector<std::string> collect_helper_rows(const remote::json::Array& values) {
  std::vector<std::string> out;
  const auto take = [&out](const remote::json::Value& v) {
    std::string text = orvo::chat::json_value_text(v);
    // Trimming only decides whether the text is kept; it is stored with its blanks.
    if (!utf8::trim(text).empty()) out.push_back(std::move(text));
  };
  for (const auto& v : values) {
    if (const auto* nested = v.if_array())
      for (const auto& inner : *nested) take(inner);
    else
      take(v);
  }
  return out;
}

}  // namespace tui::view
