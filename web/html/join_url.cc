/*
 * Resolves a link reference by cutting and joining strings. join_url returns an absolute reference
 * at once; otherwise it splits the base into origin and rest, builds one combined path, query and
 * fragment, and runs only the path through remove_dot_segments. Nothing is escaped, so inner
 * spaces come through.
 */
#include "web/html/join_url.h"

#include <vector>

#include "remote/utf8.h"

namespace web::html {
namespace {

constexpr size_t npos = std::string_view::npos;

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

std::string_view before_first(std::string_view s, std::string_view stops) {
  return s.substr(0, std::min(s.find_first_of(stops), s.size()));
}

// An absolute path splits into an empty first segment, which stands for its leading slash when the
// segments are joined again.
std::string remove_dot_segments(std::string_view path) {
  std::vector<std::string_view> kept;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string_view segment = path.substr(start, slash == npos ? npos : slash - start);
    const bool last = slash == npos;
    if (segment == "." || segment == "..") {
      // The first segment is never popped, so extra ".." stop at the root: "/x/../../z" gives
      // "/z".
      if (segment == ".." && kept.size() >= 2) kept.pop_back();
      // A closing dot segment names a directory; the empty segment keeps its slash, so "/x/z/."
      // gives "/x/z/".
      if (last) kept.emplace_back();
    } else {
      kept.push_back(segment);
    }
    if (last) break;
    start = slash + 1;
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // Reached with an empty path, as when the base has a query but no path and the reference is
  // "#f": "?q#f" becomes "/?q#f".
  if (out.empty() || out[0] != '/') out.insert(out.begin(), '/');
  return out;
}

}  // namespace

std::optional<std::string> join_url(std::string_view base, std::string_view reference) {
  const std::string_view ref = utf8::trim(reference);
  if (ref.empty()) return std::nullopt;
  // "://" may also stand inside a query; the "?" before it then fails the scheme test and the
  // reference is resolved as relative.
  if (const size_t mark = ref.find("://"); mark != npos) {
    bool scheme = true;
    for (char c : ref.substr(0, mark)) scheme = scheme && is_scheme_char(c);
    if (scheme) return std::string(ref);
  }
  const size_t mark = base.find("://");
  if (mark == npos) return std::nullopt;
  const std::string_view scheme = base.substr(0, mark);
  const size_t authority_end = std::min(base.find_first_of("/?#", mark + 3), base.size());
  const std::string_view origin = base.substr(0, authority_end);
  const std::string_view rest = base.substr(authority_end);
  const std::string_view base_path = before_first(rest, "?#");
  // Must come before the single-slash case below, which would match too and keep the base's host.
  if (ref.starts_with("//")) return std::string(scheme) + ":" + std::string(ref);

  std::string combined;
  if (ref[0] == '#') {
    const std::string_view page = before_first(rest, "#");
    combined = std::string(page.empty() ? "/" : page) + std::string(ref);
  } else if (ref[0] == '?') {
    combined = std::string(base_path.empty() ? "/" : base_path) + std::string(ref);
  } else if (ref[0] == '/') {
    combined = ref;
  } else {
    const size_t slash = base_path.rfind('/');
    combined = std::string(slash == npos ? "/" : base_path.substr(0, slash + 1)) + std::string(ref);
  }
  // Dots in the query or fragment are not path segments, so they are cut off first.
  const size_t split = std::min(combined.find_first_of("?#"), combined.size());
  return std::string(origin) + remove_dot_segments(std::string_view(combined).substr(0, split)) +
         combined.substr(split);
}

}  // namespace web::html
