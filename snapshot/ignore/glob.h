// Wildcard matching for ignore rules, over Unicode characters, exact case.
//   glob_match("*.log", "app.log")                       one path component
//   path_glob_match({"a", "**", "b"}, {"a", "x", "b"})   whole paths, "**" spans components
// '*' matches any run (none included), '?' one character, "[a-c]", "[!x]" and
// "[^x]" one character of a class, '\' makes the next character plain. Both
// matchers do bounded work: no pattern makes them backtrack exponentially.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace snapshot::ignore {

// A one-component pattern read once and matched many times.
class Glob {
 public:
  explicit Glob(std::string_view pattern);
  ~Glob();
  Glob(Glob&&) noexcept;
  Glob& operator=(Glob&&) noexcept;

  bool matches(std::string_view text) const;

  struct Token;

 private:
  std::vector<Token> tokens_;
};

bool glob_match(std::string_view pattern, std::string_view text);

// True when the pattern parts use up the path components exactly; a part that
// is exactly "**" matches any number of components, none included.
bool path_glob_match(std::span<const std::string_view> pattern,
                     std::span<const std::string_view> path);

// True when path_glob_match holds for the first i components for some i from
// 1 to `longest`; one pass for all of them.
bool path_glob_match_prefix(std::span<const std::string_view> pattern,
                            std::span<const std::string_view> path, size_t longest);

}  // namespace snapshot::ignore
