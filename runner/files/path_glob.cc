/*
 * Decides whether a path fits a glob pattern: the text is first cut to its last part when the
 * pattern has no '/', then doubled stars are merged, and a two-index byte scan gives the answer.
 */
#include "runner/files/path_glob.h"

#include <string>

namespace remote {
namespace {

// Wildcard match that only remembers the latest '*'.
bool wildcard(std::string_view p, std::string_view t) {
  size_t pi = 0, ti = 0;
  size_t star = std::string_view::npos, star_text = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      star_text = ti;
    } else if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (star != std::string_view::npos) {
      // The latest '*' takes one more byte and the scan resumes after it; an earlier '*' never
      // needs another try.
      pi = star + 1;
      ti = ++star_text;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

bool glob_path_matches(std::string_view pattern, std::string_view text) {
  if (pattern.find('/') == std::string_view::npos) {
    const size_t slash = text.rfind('/');
    if (slash != std::string_view::npos) text.remove_prefix(slash + 1);
  }
  std::string collapsed;
  collapsed.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    collapsed += pattern[i];
    if (pattern[i] == '*' && i + 1 < pattern.size() && pattern[i + 1] == '*') ++i;
  }
  return wildcard(collapsed, text);
}

}  // namespace remote
