// The user's permission rules (allow, deny, ask per action and pattern) over
// shell commands (action "shell") and file paths ("read", "edit").
//
//   check_shell_rules  divides a command line into simple commands and
//                      evaluates the rules over each; a line that cannot be
//                      divided meets the first shell deny rule, else the
//                      first shell ask rule
//   check_path_rules   evaluates the rules over one path key (rule_path)
//   evaluate           the deny pass over `rules` (the last matching rule of a
//                      key decides), then the ask/allow pass with `saved`
//                      (always allow) looked up before `rules`
//   glob_match         '*' and '?' over the whole text, '\' read as '/';
//                      "x *" also matches "x"; fold = full Unicode lower-case
//   split_units        the simple commands as the rules see them, or a split
//                      error code such as "heredoc"
//
// Keys of a unit: `text` and `extra_keys` count for every verdict;
// `guard_keys` (other forms of an sh command: unquoted, reduced to the program
// name, reached through wrappers such as sudo or env) can only deny or ask,
// never cover, because the wrapped command is not what the rule allowed.
// Pure functions: no state, no input or output.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "remote/shell/command.h"
#include "remote/shell/shell.h"
#include "remote/wire/records.h"

namespace remote::perm {

using wire::Effect;
using wire::PermRule;
using wire::PermSet;

struct PermVerdict {
  enum class Kind { Covered, Denied, Ask };
  Kind kind = Kind::Covered;
  bool covered = false;               // Covered: every unit met a non-asking rule
  std::string message;                // Denied: the complete text shown
  std::vector<std::string> patterns;  // Ask: suggested patterns
  std::string label;                  // Ask: the label of the asking rule

  static PermVerdict uncovered() { return {}; }
  bool operator==(const PermVerdict&) const = default;
};

struct RuleUnit {
  std::string text;                     // the command as written
  std::vector<std::string> words;       // from the command word on
  std::vector<std::string> extra_keys;  // other names of the same command
  std::vector<std::string> guard_keys;  // deny and ask only
};

struct UnitKeys {
  std::vector<std::string> keys;
  std::vector<std::string> guard_keys;
};

using SplitResult = std::expected<std::vector<RuleUnit>, std::string>;

PermVerdict check_shell_rules(const PermSet& set, std::string_view command, Shell shell);
PermVerdict check_path_rules(const PermSet& set, std::string_view action,
                             std::string_view work_folder, std::string_view path, bool fold);
PermVerdict evaluate(const PermSet& set, std::string_view action,
                     const std::vector<UnitKeys>& units, const std::vector<std::string>& patterns,
                     bool fold);
// One unit for each key.
PermVerdict evaluate_keys(const PermSet& set, std::string_view action,
                          const std::vector<std::string>& keys,
                          const std::vector<std::string>& patterns, bool fold);

bool glob_match(std::string_view text, std::string_view pattern, bool fold);
// The '/'-separated key of a path: relative paths joined to the work folder,
// "." and empty parts dropped, ".." resolved lexically.
std::string rule_path(std::string_view work_folder, std::string_view path);
// "{action} `{pattern}` {허용|거부|확인}", the pattern cleaned for display.
std::string rule_label(const PermRule& rule);
std::string_view effect_label(Effect effect);

SplitResult split_units(std::string_view command, Shell shell);
// The sh division at a nesting depth (0 at the top; past 8 fails).
SplitResult split_sh(std::string_view text, int depth);
// A PowerShell or cmd.exe simple command as a unit.
RuleUnit unit_from_parsed(const SimpleCommand& command);

// "<prefix words> *" for each unit, each pattern once, in first-seen order.
std::vector<std::string> suggested_patterns(const std::vector<RuleUnit>& units);
// The leading words of a command that a suggested pattern keeps ("npm run x"
// keeps three, "git push origin" two, "rm -rf x" one).
std::vector<std::string> rule_prefix(const std::vector<std::string>& words);
// The suggested patterns of a whole command; empty when it cannot be divided.
std::vector<std::string> patterns_for_command(std::string_view command, Shell shell);

// Checks a rule written by the user: the action, then the pattern.
Result<void> validate_rule(std::string_view action, std::string_view pattern);
std::optional<Effect> parse_effect(std::string_view word);
PermRule new_rule(std::string_view action, std::string_view pattern, Effect effect);
std::vector<std::string> drop_reserved_words(const std::vector<std::string>& words);
bool has_non_deny_rule(const std::vector<PermRule>& rules, std::string_view action);

}  // namespace remote::perm
