#include "web/html/entities.h"

#include <array>
#include <cstdint>
#include <utility>

#include "base/utf8.h"

namespace web::html {
namespace {

// The named references: most decode as the standard says, the wide spaces
// read as one plain space and the invisible marks vanish.
constexpr std::array<std::pair<std::string_view, std::string_view>, 42> kNamed{{
    {"lt", "<"},         {"gt", ">"},          {"amp", "&"},         {"quot", "\""},
    {"apos", "'"},       {"nbsp", "\u00A0"},   {"copy", "\u00A9"},   {"reg", "\u00AE"},
    {"trade", "\u2122"}, {"mdash", "\u2014"},  {"ndash", "\u2013"},  {"lsquo", "\u2018"},
    {"rsquo", "\u2019"}, {"ldquo", "\u201C"},  {"rdquo", "\u201D"},  {"laquo", "\u00AB"},
    {"raquo", "\u00BB"}, {"hellip", "\u2026"}, {"middot", "\u00B7"}, {"bull", "\u2022"},
    {"euro", "\u20AC"},  {"cent", "\u00A2"},   {"pound", "\u00A3"},  {"yen", "\u00A5"},
    {"sect", "\u00A7"},  {"para", "\u00B6"},   {"deg", "\u00B0"},    {"plusmn", "\u00B1"},
    {"times", "\u00D7"}, {"divide", "\u00F7"}, {"larr", "\u2190"},   {"rarr", "\u2192"},
    {"uarr", "\u2191"},  {"darr", "\u2193"},   {"ensp", " "},        {"emsp", " "},
    {"thinsp", " "},     {"shy", ""},          {"zwj", ""},          {"zwnj", ""},
    {"lrm", ""},         {"rlm", ""},
}};

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

int digit_value(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> numeric(std::string_view digits) {
  bool hex = false;
  if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
    hex = true;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    const int d = digit_value(c, hex);
    if (d < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (value > UINT32_MAX) return std::nullopt;
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
    value = utf8::kReplacement;
  return utf8::encode(static_cast<char32_t>(value));
}

}  // namespace

std::optional<std::string> lookup_entity(std::string_view name) {
  if (!name.empty() && name[0] == '#') return numeric(name.substr(1));
  for (const auto& [key, value] : kNamed)
    if (key == name) return std::string(value);
  return std::nullopt;
}

std::string decode_entities(std::string_view text) {
  size_t amp = text.find('&');
  if (amp == std::string_view::npos) return std::string(text);
  constexpr size_t kLongest = 32;
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  while (amp != std::string_view::npos) {
    out.append(text, from, amp - from);
    const size_t start = amp + 1;
    const size_t limit = std::min(text.size(), start + kLongest);
    size_t end = start;
    while (end < limit && is_name_char(text[end])) ++end;
    from = start;
    out += '&';
    // A name ends at the first other character within reach; a text that
    // ends in name characters is a name when it is short enough.
    if (end < limit || text.size() - start <= kLongest) {
      if (auto replacement = lookup_entity(text.substr(start, end - start))) {
        out.pop_back();
        out += *replacement;
        from = end;
        if (from < text.size() && text[from] == ';') ++from;
      }
    }
    amp = text.find('&', from);
  }
  out.append(text, from);
  return out;
}

}  // namespace web::html
