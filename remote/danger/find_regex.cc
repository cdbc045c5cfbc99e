#include "remote/danger/find_regex.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// What a piece of an expression does to "a literal has come since the last
// repetition": leaves it as it was, makes it hold, or ends it.
enum class Effect : uint8_t { kKeep, kLiteral, kReset };

// The piece `after` read after `before`.
Effect then(Effect before, Effect after) {
  return after == Effect::kKeep ? before : after;
}

// One of two alternatives, either of which may be the one that matches: a
// literal holds after them only when it holds after each.
Effect either(Effect a, Effect b) {
  if (a == Effect::kReset || b == Effect::kReset) return Effect::kReset;
  if (a == Effect::kKeep || b == Effect::kKeep) return Effect::kKeep;
  return Effect::kLiteral;
}

// A group (or the whole expression): its alternatives read so far, and the
// one being read.
struct Group {
  std::optional<Effect> done;
  Effect branch = Effect::kKeep;

  void next_branch() {
    done = effect();
    branch = Effect::kKeep;
  }
  Effect effect() const { return done ? either(*done, branch) : branch; }
};

struct Named {
  std::string_view name;
  RegexDialect dialect;
};

constexpr Named kNames[] = {
    {"findutils-default", RegexDialect::kEmacs},
    {"emacs", RegexDialect::kEmacs},
    {"posix-basic", RegexDialect::kBasic},
    {"posix-minimal-basic", RegexDialect::kBasic},
    {"ed", RegexDialect::kBasic},
    {"sed", RegexDialect::kBasic},
    {"grep", RegexDialect::kGrep},
    {"posix-extended", RegexDialect::kExtended},
    {"posix-egrep", RegexDialect::kEgrep},
    {"egrep", RegexDialect::kEgrep},
    {"posix-awk", RegexDialect::kExtended},
    {"awk", RegexDialect::kExtended},
    {"gnu-awk", RegexDialect::kExtended},
};

}  // namespace

std::optional<RegexDialect> regex_dialect(std::string_view name) {
  for (const Named& n : kNames)
    if (n.name == name) return n.dialect;
  return std::nullopt;
}

std::vector<std::string_view> regex_dialect_names() {
  std::vector<std::string_view> names;
  for (const Named& n : kNames) names.push_back(n.name);
  return names;
}

std::optional<bool> regex_selects(std::string_view regex, RegexDialect dialect) {
  const bool extended = dialect == RegexDialect::kExtended || dialect == RegexDialect::kEgrep;
  const bool basic = dialect == RegexDialect::kBasic || dialect == RegexDialect::kGrep;
  const bool line_feed_alternates =
      dialect == RegexDialect::kGrep || dialect == RegexDialect::kEgrep;
  // Each group open so far, the whole expression first.
  std::vector<Group> groups(1);
  // Nested past this, the expression is not read.
  constexpr size_t kMostGroups = 64;
  auto add = [&](Effect e) { groups.back().branch = then(groups.back().branch, e); };
  // A group opens, or closes and counts as one piece; false when there are
  // too many or it closes none.
  auto open_group = [&]() {
    groups.emplace_back();
    return groups.size() <= kMostGroups;
  };
  auto close_group = [&]() {
    if (groups.size() < 2) return false;
    const Effect group = groups.back().effect();
    groups.pop_back();
    add(group);
    return true;
  };
  for (size_t i = 0; i < regex.size(); ++i) {
    const char c = regex[i];
    // '|' alternates in extended expressions and is itself in the others;
    // read as an alternative everywhere, it selects less, never more.
    if (c == '|' || (c == '\n' && line_feed_alternates)) {
      groups.back().next_branch();
      continue;
    }
    if (c == '[') {
      const size_t end = bracket_end(regex, i);
      if (end == std::string_view::npos) return std::nullopt;
      i = end - 1;
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= regex.size()) return std::nullopt;
      const char e = regex[++i];
      if (e == '|') {
        groups.back().next_branch();
        continue;
      }
      if (!extended && (e == '(' || e == ')')) {
        if (!(e == '(' ? open_group() : close_group())) return std::nullopt;
        continue;
      }
      if (e == '{') {
        // An interval of basic and Emacs expressions, up to its "\}".
        const size_t end = regex.find("\\}", i);
        if (end == std::string_view::npos) return std::nullopt;
        i = end + 1;
        add(Effect::kReset);
        continue;
      }
      if (e == '+' || e == '?') {
        add(Effect::kReset);  // a repetition in basic and Emacs expressions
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
      if (is_literal(e)) add(Effect::kLiteral);
      continue;
    }
    if (c == '*') {
      add(Effect::kReset);
      continue;
    }
    if (!basic && (c == '+' || c == '?')) {
      add(Effect::kReset);
      continue;
    }
    if (extended && c == '{') {
      const size_t end = regex.find('}', i);
      if (end == std::string_view::npos) return std::nullopt;
      i = end;
      add(Effect::kReset);
      continue;
    }
    if (extended && (c == '(' || c == ')')) {
      if (!(c == '(' ? open_group() : close_group())) return std::nullopt;
      continue;
    }
    if (c == '^' || c == '$') continue;
    if (is_literal(c)) add(Effect::kLiteral);
  }
  if (groups.size() != 1) return std::nullopt;
  return groups.back().effect() == Effect::kLiteral;
}

}  // namespace remote::danger
