// Wildcard matching for ignore rules, over Unicode characters, exact case.
//   glob_match("*.log", "app.log")                       one path component
//   path_glob_match({"a", "**", "b"}, {"a", "x", "b"})   whole paths, "**" spans components
// '*' matches any run (none included), '?' one character, "[a-c]", "[!x]" and
// "[^x]" one character of a class, '\' makes the next character plain. Both
// matchers do bounded work: no pattern makes them backtrack exponentially.
// Patterns compile once (Glob, PathGlob) and a path decodes once
// (DecodedPath), so trying many patterns on one path neither decodes nor
// allocates per pattern.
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
  bool matches(std::span<const char32_t> text) const;  // already decoded

  struct Token;

 private:
  std::vector<Token> tokens_;
};

// A path split at '/', each component decoded to characters once.
class DecodedPath {
 public:
  explicit DecodedPath(std::string_view path);

  size_t size() const { return texts_.size(); }
  std::string_view text(size_t i) const { return texts_[i]; }
  std::span<const char32_t> chars(size_t i) const {
    return std::span(chars_).subspan(starts_[i], starts_[i + 1] - starts_[i]);
  }

 private:
  std::vector<std::string_view> texts_;
  std::vector<char32_t> chars_;
  std::vector<size_t> starts_;  // component i is chars_[starts_[i], starts_[i + 1])
};

// A pattern of several components read once. Matching walks the path one
// component at a time with a caller-kept state of state_size() flags: flag i
// says the first i parts have used up the components seen so far.
class PathGlob {
 public:
  explicit PathGlob(std::span<const std::string_view> parts);
  ~PathGlob();
  PathGlob(PathGlob&&) noexcept;
  PathGlob& operator=(PathGlob&&) noexcept;

  size_t state_size() const { return parts_.size() + 1; }
  // Before any component.
  void start(std::span<char> state) const;
  // After one more component; false when no longer path can match.
  bool step(std::span<char> state, std::span<const char32_t> component) const;
  // The parts use up exactly the components seen.
  bool accepts(std::span<const char> state) const { return state[parts_.size()] != 0; }

 private:
  std::vector<Glob> parts_;
  std::vector<char> globstar_;  // the part is exactly "**": any number of components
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
