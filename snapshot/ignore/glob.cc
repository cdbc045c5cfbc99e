#include "snapshot/ignore/glob.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace snapshot::ignore {

// One step of a pattern. Every kind but Star matches exactly one character.
struct Glob::Token {
  enum Kind : uint8_t { Star, Any, Class, Char } kind = Char;
  char32_t c = 0;                                     // Char
  bool negated = false;                               // Class
  std::vector<std::pair<char32_t, char32_t>> ranges;  // Class: inclusive ranges

  bool matches(char32_t x) const {
    switch (kind) {
      case Star:
      case Any:
        return true;
      case Char:
        return x == c;
      case Class:
        break;
    }
    bool in = false;
    for (const auto& [lo, hi] : ranges) in = in || (lo <= x && x <= hi);
    return in != negated;
  }
};

namespace {

using Token = Glob::Token;
using Compiled = std::vector<Token>;

// The class between '[' and the first ']' after it: "!" or "^" first negates;
// "x-y" is a range when a character follows the '-' inside the class; any
// other character stands for itself.
Token class_token(const std::vector<char32_t>& p, size_t from, size_t to) {
  Token t;
  t.kind = Token::Class;
  if (from < to && (p[from] == '!' || p[from] == '^')) {
    t.negated = true;
    ++from;
  }
  for (size_t i = from; i < to;) {
    if (i + 2 < to && p[i + 1] == '-') {
      t.ranges.emplace_back(p[i], p[i + 2]);
      i += 3;
    } else {
      t.ranges.emplace_back(p[i], p[i]);
      ++i;
    }
  }
  return t;
}

Compiled compile(std::string_view pattern) {
  const std::vector<char32_t> p = utf8::decode_all(pattern);
  Compiled out;
  for (size_t i = 0; i < p.size();) {
    Token t;
    t.c = p[i];
    if (p[i] == '*') {
      t.kind = Token::Star;
      ++i;
    } else if (p[i] == '?') {
      t.kind = Token::Any;
      ++i;
    } else if (p[i] == '\\') {
      // A final '\' stands for itself.
      if (i + 1 < p.size()) t.c = p[i + 1];
      i += 2;
    } else if (p[i] == '[') {
      size_t close = i + 1;
      while (close < p.size() && p[close] != ']') ++close;
      if (close < p.size()) {
        t = class_token(p, i + 1, close);
        i = close + 1;
      } else {
        ++i;  // no ']' follows: a plain '['
      }
    } else {
      ++i;
    }
    // Runs of stars match the same texts as one star.
    if (t.kind == Token::Star && !out.empty() && out.back().kind == Token::Star) continue;
    out.push_back(std::move(t));
  }
  return out;
}

// Every token but a star takes one character, so on a mismatch it is enough
// to let the last star take one more character: O(pattern * text).
bool match_compiled(const Compiled& p, std::span<const char32_t> s) {
  size_t pi = 0;
  size_t si = 0;
  size_t star = p.size();  // none yet
  size_t star_si = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi].kind == Token::Star) {
      star = pi++;
      star_si = si;
    } else if (pi < p.size() && p[pi].matches(s[si])) {
      ++pi;
      ++si;
    } else if (star < p.size()) {
      pi = star + 1;
      si = ++star_si;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi].kind == Token::Star) ++pi;
  return pi == p.size();
}

}  // namespace

Glob::Glob(std::string_view pattern) : tokens_(compile(pattern)) {}
Glob::~Glob() = default;
Glob::Glob(Glob&&) noexcept = default;
Glob& Glob::operator=(Glob&&) noexcept = default;

bool Glob::matches(std::string_view text) const {
  return match_compiled(tokens_, utf8::decode_all(text));
}

bool Glob::matches(std::span<const char32_t> text) const {
  return match_compiled(tokens_, text);
}

DecodedPath::DecodedPath(std::string_view path) {
  starts_.push_back(0);
  size_t from = 0;
  while (true) {
    const size_t slash = path.find('/', from);
    const std::string_view c = path.substr(from, slash - from);
    texts_.push_back(c);
    // Each component on its own, as a lone pattern text would be.
    std::ranges::copy(utf8::decode_all(c), std::back_inserter(chars_));
    starts_.push_back(chars_.size());
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
}

PathGlob::PathGlob(std::span<const std::string_view> parts) {
  parts_.reserve(parts.size());
  for (std::string_view part : parts) {
    parts_.emplace_back(part);
    globstar_.push_back(part == "**" ? 1 : 0);
  }
}
PathGlob::~PathGlob() = default;
PathGlob::PathGlob(PathGlob&&) noexcept = default;
PathGlob& PathGlob::operator=(PathGlob&&) noexcept = default;

void PathGlob::start(std::span<char> state) const {
  std::ranges::fill(state, 0);
  state[0] = 1;
  // "**" may take no component.
  for (size_t i = 0; i < parts_.size() && state[i] && globstar_[i]; ++i) state[i + 1] = 1;
}

bool PathGlob::step(std::span<char> state, std::span<const char32_t> component) const {
  const size_t n = parts_.size();
  // From the end backwards, so each flag is read before it is replaced:
  // flag i stays when part i is "**" (it takes this component too); flag i + 1
  // follows from flag i when part i is plain and matches the component.
  bool any = false;
  for (size_t i = n + 1; i-- > 0;) {
    const bool stay = i < n && state[i] && globstar_[i];
    const bool advance =
        i > 0 && state[i - 1] && !globstar_[i - 1] && parts_[i - 1].matches(component);
    state[i] = stay || advance ? 1 : 0;
  }
  for (size_t i = 0; i < n; ++i) {
    if (state[i] && globstar_[i]) state[i + 1] = 1;
    any = any || state[i];
  }
  return any || state[n];
}

bool glob_match(std::string_view pattern, std::string_view text) {
  return Glob(pattern).matches(text);
}

bool path_glob_match(std::span<const std::string_view> pattern,
                     std::span<const std::string_view> path) {
  const PathGlob glob(pattern);
  std::vector<char> state(glob.state_size());
  glob.start(state);
  for (std::string_view c : path) {
    if (!glob.step(state, utf8::decode_all(c))) return false;
  }
  return glob.accepts(state);
}

bool path_glob_match_prefix(std::span<const std::string_view> pattern,
                            std::span<const std::string_view> path, size_t longest) {
  const PathGlob glob(pattern);
  std::vector<char> state(glob.state_size());
  glob.start(state);
  for (size_t i = 0; i < std::min(longest, path.size()); ++i) {
    if (!glob.step(state, utf8::decode_all(path[i]))) return false;
    if (glob.accepts(state)) return true;
  }
  return false;
}

}  // namespace snapshot::ignore
