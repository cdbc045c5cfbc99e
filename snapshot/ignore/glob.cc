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
bool match_compiled(const Compiled& p, const std::vector<char32_t>& s) {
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

// can[i][j]: pattern parts from i match the components from j up to one of
// the accepted ends. Filled from the ends backwards, each pair once, so a
// pattern of many "**" parts costs no more than parts times components.
bool match_parts(std::span<const std::string_view> pattern, std::span<const std::string_view> path,
                 size_t shortest_end, size_t longest_end) {
  const size_t np = pattern.size();
  const size_t nc = path.size();
  std::vector<Compiled> parts;
  parts.reserve(np);
  for (std::string_view part : pattern) parts.push_back(compile(part));
  std::vector<std::vector<char32_t>> components;
  components.reserve(nc);
  for (std::string_view c : path) components.push_back(utf8::decode_all(c));

  std::vector<std::vector<char>> can(np + 1, std::vector<char>(nc + 1, 0));
  for (size_t j = shortest_end; j <= std::min(longest_end, nc); ++j) can[np][j] = 1;
  for (size_t i = np; i-- > 0;) {
    const bool globstar = pattern[i] == "**";
    for (size_t j = nc + 1; j-- > 0;) {
      if (globstar) {
        // Zero components, or one more and "**" again.
        can[i][j] = can[i + 1][j] || (j < nc && can[i][j + 1]);
      } else {
        can[i][j] = j < nc && can[i + 1][j + 1] && match_compiled(parts[i], components[j]);
      }
    }
  }
  return can[0][0] != 0;
}

}  // namespace

Glob::Glob(std::string_view pattern) : tokens_(compile(pattern)) {}
Glob::~Glob() = default;
Glob::Glob(Glob&&) noexcept = default;
Glob& Glob::operator=(Glob&&) noexcept = default;

bool Glob::matches(std::string_view text) const {
  return match_compiled(tokens_, utf8::decode_all(text));
}

bool glob_match(std::string_view pattern, std::string_view text) {
  return Glob(pattern).matches(text);
}

bool path_glob_match(std::span<const std::string_view> pattern,
                     std::span<const std::string_view> path) {
  return match_parts(pattern, path, path.size(), path.size());
}

bool path_glob_match_prefix(std::span<const std::string_view> pattern,
                            std::span<const std::string_view> path, size_t longest) {
  return longest > 0 && match_parts(pattern, path, 1, longest);
}

}  // namespace snapshot::ignore
