/*
 * Turns a glob into one-character steps and tests a whole name against them, with both sides
 * lower-cased first. The pattern is split once into tokens; glob_walk then gets only the two
 * lengths and two callbacks, one telling which steps are stars and one comparing a step with a
 * character.
 */
#include "remote/protect/name_pattern.h"

#include "base/glob_walk.h"
#include "base/utf8.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/unicode_text.h"

namespace remote::protect {

namespace {

// One step of a pattern: a literal, '?', '*', or a bracket set.
struct GlobToken {
  enum Kind { Literal, Any, Star, Set } kind = Literal;
  char32_t c = 0;
  std::vector<char32_t> members;
  std::vector<std::pair<char32_t, char32_t>> ranges;

  bool matches(char32_t x) const {
    switch (kind) {
      case Literal:
        return x == c;
      case Any:
        return true;
      case Star:
        // Stars are reported to glob_walk by the separate callback, so a star accepts no single
        // character here.
        return false;
      case Set:
        for (char32_t m : members)
          if (m == x) return true;
        for (const auto& [lo, hi] : ranges)
          if (x >= lo && x <= hi) return true;
        return false;
    }
    return false;
  }
};

std::vector<GlobToken> glob_tokens(const std::vector<char32_t>& p) {
  std::vector<GlobToken> out;
  for (size_t i = 0; i < p.size(); ++i) {
    GlobToken t;
    if (p[i] == '*') {
      t.kind = GlobToken::Star;
    } else if (p[i] == '?') {
      t.kind = GlobToken::Any;
    } else if (p[i] == '[') {
      size_t close = i + 1;
      while (close < p.size() && p[close] != ']') ++close;
      // A set needs a ']' and at least one character before it. In "[]x" close is i + 1, so the
      // '[' stands for itself, as it does in "[x".
      if (close < p.size() && close >= i + 2) {
        t.kind = GlobToken::Set;
        for (size_t k = i + 1; k < close;) {
          // A range needs a character on both sides of '-' inside the set: "[xa-c-]" gives the
          // member x, the range a to c and the member '-'.
          if (k + 2 < close && p[k + 1] == '-') {
            t.ranges.emplace_back(p[k], p[k + 2]);
            k += 3;
          } else {
            t.members.push_back(p[k]);
            ++k;
          }
        }
        i = close;
      } else {
        t.c = p[i];
      }
    } else {
      t.c = p[i];
    }
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

std::vector<char32_t> glob_chars(std::string_view text) {
  return collect_chars(full_lower(text));
}

bool pattern_matches(std::string_view pattern, std::string_view name) {
  const std::vector<GlobToken> tokens = glob_tokens(glob_chars(pattern));
  const std::vector<char32_t> s = glob_chars(name);
  return orvo::util::glob_walk(
      tokens.size(), s.size(), [&](size_t t) { return tokens[t].kind == GlobToken::Star; },
      [&](size_t t, size_t i) { return tokens[t].matches(s[i]); });
}

}  // namespace remote::protect
