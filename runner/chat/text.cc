/*
 * Turns JSON values and marked-up answer text into plain strings for the terminal. A list passes
 * element by element through json_value_text and then strip_bold_markers, and both end in
 * clean_display_text.
 */
#include "runner/chat/text.h"

#include "remote/lib/display.h"
#include "remote/markdown_inline.h"

namespace orvo::chat {

namespace {

// The marker must not be empty: an empty one would match at every position and i would never
// advance.
std::string without(std::string_view text, std::string_view marker) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, marker.size()) == marker) {
      i += marker.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

std::string json_value_text(const remote::json::Value& v) {
  if (v.is_null()) return "";
  if (const std::string* s = v.if_string()) return remote::clean_display_text(*s);
  if (v.is_object()) {
    const remote::json::Value* t = v.find("text");
    return t && t->is_string() ? remote::clean_display_text(t->as_string()) : "";
  }
  return remote::clean_display_text(remote::json::to_compact_text(v));
}

std::string strip_bold_markers(std::string_view text) {
  // Backticks go last because the step before needs them to tell code from prose. "run `make
  // **all**` now" first loses its stars, then its backticks.
  const std::string plain = text::strip_markers_outside_code(without(text, "**"));
  return remote::clean_display_text(text::render_links(without(plain, "`")));
}

std::vector<std::string> collect_plain_texts(const remote::json::Array& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const remote::json::Value& v : values) out.push_back(strip_bold_markers(json_value_text(v)));
  return out;
}

}  // namespace orvo::chat
