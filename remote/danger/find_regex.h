// The regular expressions of find's -regex and -iregex, read in the dialect
// -regextype names, to tell whether one selects: whether every path it
// matches must hold a literal character (not a dot or a slash) after its
// last repetition.
//
//   regex_dialect(name)      the dialect of a -regextype name
//                            (findutils-default, emacs, posix-basic, sed,
//                            posix-extended, egrep, awk, ...); nothing for a
//                            name it does not know
//   regex_dialect_names()    every name it knows
//   regex_selects(regex, d)  whether it selects; nothing when it cannot be
//                            read (a bracket or an interval left open, a
//                            lone backslash)
//
// Each dialect's operators are no literals: repetitions ("*", "+", "?",
// intervals, or their backslash forms in basic expressions), anchors and
// assertions ("^", "$", "\`", "\'", "\<", "\>", "\b", "\B"), classes ("\w",
// "\s-", brackets), groups and back references. Alternatives select when
// each does: "\.\(pyc\|pyo\)" selects, ".*\|x" does not; in the grep
// dialects a line feed separates alternatives too.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace remote::danger {

enum class RegexDialect : uint8_t {
  kEmacs,     // find's default: "*", "+", "?" repeat; "\|" alternates; "\(" groups
  kBasic,     // "*", "\+", "\?", "\{" repeat; "\|" alternates; "\(" groups
  kGrep,      // basic, and a line feed alternates too
  kExtended,  // "*", "+", "?", "{" repeat; "|" alternates; "(" groups
  kEgrep,     // extended, and a line feed alternates too
};

std::optional<RegexDialect> regex_dialect(std::string_view name);
// Every name -regextype takes.
std::vector<std::string_view> regex_dialect_names();
std::optional<bool> regex_selects(std::string_view regex, RegexDialect dialect);

}  // namespace remote::danger
