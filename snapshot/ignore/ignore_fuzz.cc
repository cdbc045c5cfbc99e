// Fuzz target: ignore text and wildcard matching on any bytes. The input is
// a pattern, a NUL and a path; the matchers must finish quickly whatever they
// are given (the fuzzer's time limit catches runaway backtracking). On small
// inputs the verdict must also agree with a plain reading of the rules: each
// prefix of the path against each rule, split and matched afresh.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/ignore/glob.h"
#include "snapshot/ignore/rules.h"

namespace {

namespace ig = snapshot::ignore;

std::vector<std::string_view> split(std::string_view path) {
  const ig::DecodedPath parts(path);
  std::vector<std::string_view> out;
  for (size_t i = 0; i < parts.size(); ++i) out.push_back(parts.text(i));
  return out;
}

// can[i][j]: parts from i use up components from j to an end in 1..longest.
bool plain_path_match(const std::vector<std::string_view>& pattern,
                      const std::vector<std::string_view>& path, size_t longest) {
  const size_t np = pattern.size();
  const size_t nc = path.size();
  std::vector<std::vector<char>> can(np + 1, std::vector<char>(nc + 1, 0));
  for (size_t j = 1; j <= std::min(longest, nc); ++j) can[np][j] = 1;
  for (size_t i = np; i-- > 0;) {
    for (size_t j = nc + 1; j-- > 0;) {
      can[i][j] = pattern[i] == "**"
                      ? can[i + 1][j] || (j < nc && can[i][j + 1])
                      : j < nc && can[i + 1][j + 1] && ig::glob_match(pattern[i], path[j]);
    }
  }
  return can[0][0] != 0;
}

bool plain_rule_matches(const ig::IgnoreRule& rule, std::string_view path, bool is_dir) {
  std::string_view rest = path;
  if (!rule.base.empty()) {
    if (path.size() <= rule.base.size() || !path.starts_with(rule.base) ||
        path[rule.base.size()] != '/') {
      return false;
    }
    rest = path.substr(rule.base.size() + 1);
  }
  if (rest.empty()) return false;
  const std::vector<std::string_view> parts = split(rest);
  const size_t usable = !rule.dir_only || is_dir ? parts.size() : parts.size() - 1;
  if (!rule.anchored) {
    for (size_t i = 0; i < usable; ++i) {
      if (ig::glob_match(rule.pattern, parts[i])) return true;
    }
    return false;
  }
  return plain_path_match(split(rule.pattern), parts, usable);
}

bool plain_is_ignored(const ig::IgnoreRules& rules, std::string_view path, bool is_dir) {
  const std::vector<std::string_view> parts = split(path);
  size_t end = 0;
  for (size_t k = 0; k < parts.size(); ++k) {
    end += parts[k].size() + (k > 0 ? 1 : 0);
    const bool folder = k + 1 < parts.size() || is_dir;
    ig::IgnoreVerdict verdict = ig::IgnoreVerdict::NoMatch;
    for (const ig::IgnoreRule& r : rules.rules) {
      if (plain_rule_matches(r, path.substr(0, end), folder)) {
        verdict = r.negate ? ig::IgnoreVerdict::Kept : ig::IgnoreVerdict::Ignored;
      }
    }
    if (verdict == ig::IgnoreVerdict::Ignored) return true;
    if (verdict == ig::IgnoreVerdict::Kept) continue;
    if (folder ? ig::is_skipped_dir_name(parts[k]) : ig::is_junk_file_name(parts[k])) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view path = nul == std::string_view::npos ? "" : input.substr(nul + 1);
  const bool is_dir = size % 2 == 1;
  (void)ig::glob_match(pattern, path);
  ig::IgnoreRules rules = ig::new_ignore_rules("/nonexistent-root");
  rules.rules = ig::parse_ignore_text("", pattern);
  for (const ig::IgnoreRule& r : rules.rules) {
    if (r.pattern.empty()) __builtin_trap();
  }
  const bool ignored = ig::is_ignored(rules, path, is_dir);
  if (size <= 512) {
    if (ignored != plain_is_ignored(rules, path, is_dir)) __builtin_trap();
    // The same rules made by hand, each read at use, and under a folder.
    ig::IgnoreRules by_hand = ig::new_ignore_rules("/nonexistent-root");
    for (const ig::IgnoreRule& r : rules.rules) {
      by_hand.rules.push_back({"sub/dir", r.pattern, r.negate, r.dir_only, r.anchored});
    }
    const std::string inner = "sub/dir/" + std::string(path);
    if (ig::is_ignored(by_hand, inner, is_dir) != plain_is_ignored(by_hand, inner, is_dir)) {
      __builtin_trap();
    }
  }
  return 0;
}
