#include "web/html/sniff.h"

#include <algorithm>

namespace web::html {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::optional<std::string> sniff_charset(std::string_view text) {
  static constexpr std::string_view kKey = "charset=";
  const auto hit = std::search(text.begin(), text.end(), kKey.begin(), kKey.end(),
                               [](char a, char b) { return lower(a) == b; });
  if (hit == text.end()) return std::nullopt;
  size_t i = static_cast<size_t>(hit - text.begin()) + kKey.size();
  while (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
  std::string name;
  for (; i < text.size() && is_label_char(text[i]); ++i) name += lower(text[i]);
  if (name.empty()) return std::nullopt;
  return name;
}

// A body that is not UTF-8 reads the same here as its lossy decoding would:
// the keyword and the name are ASCII, and a byte that is not stops the name
// as U+FFFD would.
std::optional<std::string> sniff_body_charset(std::string_view body) {
  return sniff_charset(body.substr(0, std::min(body.size(), kSniffWindow)));
}

}  // namespace web::html
