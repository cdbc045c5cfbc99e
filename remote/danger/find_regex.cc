#include "remote/danger/find_regex.h"

#include <cstddef>
#include <string>

namespace remote::danger {
namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A character that stands for itself where it must be matched: not a dot
// (a hidden name begins with one) and not a slash (every path holds one).
bool is_literal(char c) {
  return c != '.' && c != '/';
}

// The position after the bracket expression that opens at regex[i]
// ("[a-z]", "[^]x]", "[[:alpha:]_]"), or npos when it does not close.
size_t bracket_end(std::string_view regex, size_t i) {
  size_t j = i + 1;
  if (j < regex.size() && regex[j] == '^') ++j;
  if (j < regex.size() && regex[j] == ']') ++j;
  while (j < regex.size()) {
    if (regex[j] == ']') return j + 1;
    if (regex[j] == '[' && j + 1 < regex.size() &&
        (regex[j + 1] == ':' || regex[j + 1] == '=' || regex[j + 1] == '.')) {
      const size_t end = regex.find(std::string{regex[j + 1], ']'}, j + 2);
      if (end == std::string_view::npos) return std::string_view::npos;
      j = end + 2;
      continue;
    }
    ++j;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<RegexDialect> regex_dialect(std::string_view name) {
  struct Named {
    std::string_view name;
    RegexDialect dialect;
  };
  static constexpr Named kNames[] = {
      {"findutils-default", RegexDialect::kEmacs},
      {"emacs", RegexDialect::kEmacs},
      {"posix-basic", RegexDialect::kBasic},
      {"posix-minimal-basic", RegexDialect::kBasic},
      {"ed", RegexDialect::kBasic},
      {"sed", RegexDialect::kBasic},
      {"grep", RegexDialect::kBasic},
      {"posix-extended", RegexDialect::kExtended},
      {"posix-egrep", RegexDialect::kExtended},
      {"egrep", RegexDialect::kExtended},
      {"posix-awk", RegexDialect::kExtended},
      {"awk", RegexDialect::kExtended},
      {"gnu-awk", RegexDialect::kExtended},
  };
  for (const Named& n : kNames)
    if (n.name == name) return n.dialect;
  return std::nullopt;
}

std::optional<bool> regex_selects(std::string_view regex, RegexDialect dialect) {
  const bool extended = dialect == RegexDialect::kExtended;
  const bool basic = dialect == RegexDialect::kBasic;
  bool literal = false;
  for (size_t i = 0; i < regex.size(); ++i) {
    const char c = regex[i];
    if (c == '|') return false;  // an alternative (or, in some dialects, a bar)
    if (c == '[') {
      const size_t end = bracket_end(regex, i);
      if (end == std::string_view::npos) return std::nullopt;
      i = end - 1;
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= regex.size()) return std::nullopt;
      const char e = regex[++i];
      if (e == '|') return false;
      if (e == '{') {
        // An interval of basic and Emacs expressions, up to its "\}".
        const size_t end = regex.find("\\}", i);
        if (end == std::string_view::npos) return std::nullopt;
        i = end + 1;
        literal = false;
        continue;
      }
      if (e == '+' || e == '?') {
        literal = false;  // a repetition in basic and Emacs expressions
        continue;
      }
      // "\s-", "\S-", "\_<": a syntax class or a symbol edge and its letter.
      if (!extended && !basic && (e == 's' || e == 'S' || e == '_')) {
        if (i + 1 < regex.size()) ++i;
        continue;
      }
      // Word characters are classes, assertions and references ("\w", "\b",
      // "\1"); so are "\`", "\'", "\<", "\>", and groups.
      if (is_word_char(e) || std::string_view("`'<>(){}").find(e) != std::string_view::npos)
        continue;
      literal = literal || is_literal(e);
      continue;
    }
    if (c == '*') {
      literal = false;
      continue;
    }
    if (!basic && (c == '+' || c == '?')) {
      literal = false;
      continue;
    }
    if (extended && c == '{') {
      const size_t end = regex.find('}', i);
      if (end == std::string_view::npos) return std::nullopt;
      i = end;
      literal = false;
      continue;
    }
    if (extended && (c == '(' || c == ')')) continue;
    if (c == '^' || c == '$') continue;
    literal = literal || is_literal(c);
  }
  return literal;
}

}  // namespace remote::danger
