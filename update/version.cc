/*
 * Reads version texts into four numbers and a pre-release flag, and orders two versions by them.
 */
#include "update/version.h"

#include <charconv>

#include "base/utf8.h"

namespace remote::update {

std::optional<ParsedVersion> parse_version(std::string_view text) {
  text = utf8::trim(text);
  while (text.starts_with('v')) text.remove_prefix(1);
  // Cut before the search for '-', so that "1.2.3+build-7" is not taken for a pre-release.
  text = text.substr(0, text.find('+'));
  ParsedVersion v;
  const size_t dash = text.find('-');
  v.pre_release = dash != std::string_view::npos;
  std::string_view core = text.substr(0, dash);
  size_t count = 0;
  while (true) {
    const size_t dot = core.find('.');
    const std::string_view piece = core.substr(0, dot);
    // Refuses a fifth number before it could be written past the array.
    if (count == v.parts.size()) return std::nullopt;
    if (piece.empty()) return std::nullopt;
    const auto [end, ec] =
        std::from_chars(piece.data(), piece.data() + piece.size(), v.parts[count]);
    if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    ++count;
    if (dot == std::string_view::npos) break;
    core.remove_prefix(dot + 1);
  }
  return v;
}

bool is_newer_version(std::string_view current, std::string_view offered) {
  const auto cur = parse_version(current);
  const auto off = parse_version(offered);
  if (!cur || !off) return false;
  // Arrays compare from the left, number by number: 0.10 is newer than 0.9.8 because 10 > 9.
  if (cur->parts != off->parts) return off->parts > cur->parts;
  return cur->pre_release && !off->pre_release;
}

}  // namespace remote::update
