#include "web/html/entities.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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

namespace {

// Hands `emit` the decoded text piece by piece: runs of the text as they
// stand and the replacements of the references between them.
template <class Emit>
void decode_pieces(std::string_view text, size_t amp, Emit&& emit) {
  constexpr size_t kLongest = 32;
  size_t from = 0;
  while (amp != std::string_view::npos) {
    const size_t start = amp + 1;
    const size_t limit = std::min(text.size(), start + kLongest);
    size_t end = start;
    while (end < limit && is_name_char(text[end])) ++end;
    // A name ends at the first other character within reach; a text that
    // ends in name characters is a name when it is short enough.
    std::optional<std::string> replacement;
    if (end < limit || text.size() - start <= kLongest)
      replacement = lookup_entity(text.substr(start, end - start));
    if (replacement) {
      emit(text.substr(from, amp - from));
      emit(std::string_view(*replacement));
      from = end;
      if (from < text.size() && text[from] == ';') ++from;
    }
    amp = text.find('&', replacement ? from : start);
  }
  emit(text.substr(from));
}

}  // namespace

std::string decode_entities(std::string_view text) {
  const size_t amp = text.find('&');
  if (amp == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  decode_pieces(text, amp, [&](std::string_view piece) { out += piece; });
  return out;
}

// Every replacement is no longer than the reference it replaces: a named
// one by the table (checked below), a numeric one because a character of
// k bytes in UTF-8 needs at least k + 2 characters as a number after "&#"
// (U+FFFD, three bytes, replaces "&#0" and longer). So the decoded text
// never overtakes the text still to be read.
static_assert([] {
  for (const auto& [name, value] : kNamed)
    if (value.size() > name.size() + 1) return false;
  return true;
}());

size_t decode_entities_in_place(char* data, size_t size) {
  const std::string_view text(data, size);
  const size_t amp = text.find('&');
  if (amp == std::string_view::npos) return size;
  size_t written = 0;
  decode_pieces(text, amp, [&](std::string_view piece) {
    std::memmove(data + written, piece.data(), piece.size());
    written += piece.size();
  });
  return written;
}

}  // namespace web::html
