/*
 * Decides which addresses reach the rendered Markdown and how they are written. resolve_link
 * filters and joins a value, resolution_base trims the page address for it, and escape_address
 * works on finished text.
 */
#include "web/html/links.h"

#include "base/utf8.h"
#include "web/host/url.h"

namespace web::html {
namespace {

// The prefix must be passed in lower case; only ASCII capitals in s are folded.
bool starts_with_nocase(std::string_view s, std::string_view lower_prefix) {
  if (s.size() < lower_prefix.size()) return false;
  for (size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> resolve_link(std::string_view value, std::string_view page_address) {
  const std::string_view v = utf8::trim(value);
  if (v.empty()) return std::nullopt;
  for (std::string_view refused : {"javascript:", "data:", "vbscript:"})
    if (starts_with_nocase(v, refused)) return std::nullopt;
  if (v[0] == '#' || starts_with_nocase(v, "mailto:") || starts_with_nocase(v, "tel:"))
    return std::string(v);
  // A failed join falls through to the value as written, so only empty and refused values give
  // nothing.
  if (!page_address.empty())
    if (auto joined = browser::host::join_url(page_address, v)) return joined;
  return std::string(v);
}

std::string_view resolution_base(std::string_view page_address) {
  const size_t scheme_end = page_address.find("://");
  if (scheme_end == std::string_view::npos) return page_address;
  // Without "?" or "#" the search gives npos and substr keeps the whole address.
  return page_address.substr(0, page_address.find_first_of("?#", scheme_end + 3));
}

// "%" is copied as it is, so an existing "%20" is not escaped twice.
std::string escape_address(std::string_view address) {
  std::string out;
  out.reserve(address.size());
  for (char c : address) {
    if (c == ' ')
      out += "%20";
    else if (c == ')')
      out += "%29";
    else
      out += c;
  }
  return out;
}

}  // namespace web::html
