// Fuzz target: ignore text and wildcard matching on any bytes. The input is
// a pattern, a NUL and a path; the matchers must finish quickly whatever they
// are given (the fuzzer's time limit catches runaway backtracking).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "snapshot/ignore/glob.h"
#include "snapshot/ignore/rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view path = nul == std::string_view::npos ? "" : input.substr(nul + 1);
  (void)snapshot::ignore::glob_match(pattern, path);
  snapshot::ignore::IgnoreRules rules = snapshot::ignore::new_ignore_rules("/nonexistent-root");
  rules.rules = snapshot::ignore::parse_ignore_text("", pattern);
  for (const snapshot::ignore::IgnoreRule& r : rules.rules) {
    if (r.pattern.empty()) __builtin_trap();
  }
  (void)snapshot::ignore::is_ignored(rules, path, size % 2 == 1);
  return 0;
}
