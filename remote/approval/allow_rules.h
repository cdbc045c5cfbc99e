// Allow rules: the narrow lists of words that let a command run without asking
// in the modes ask and allowlist. A rule is {tokens, prefix}, the wire Rule.
//   check_command_shape  one simple command on one line with nothing a shell
//                        would expand or chain: its words (quotes removed), or
//                        the refusal message
//   rule_words           a prefix rule from a text (the --allow values and the
//                        probe texts), refused when a word points outside the
//                        folder
//   allow_words          the words rules are matched against; none on cmd, for
//                        a system change, a script run or a risky command
//   runs_script          a script file or a program by path is run
//   rule_matches         one rule against shaped words
//   allow_rules_match    the first matching rule of a list decides
//   probe_rules          the built-in status and version queries of a shell
//   exact_rule           a rule for exactly this command (prefix false)
//   fold_exe_name        "Git.EXE" -> "git"
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/shell.h"
#include "remote/wire/records.h"

namespace remote {

using AllowRule = wire::Rule;

bool same_rule(const AllowRule& a, const AllowRule& b);

std::expected<std::vector<std::string>, std::string> check_command_shape(std::string_view text,
                                                                         Shell shell);
std::expected<AllowRule, std::string> rule_words(std::string_view text, Shell shell);
std::string fold_exe_name(std::string_view word);
bool runs_script(std::string_view text, Shell shell);
bool runs_script_sh(std::string_view text);
std::optional<std::vector<std::string>> allow_words(std::string_view text, Shell shell);
bool rule_matches(const AllowRule& rule, const std::vector<std::string>& words, Shell shell);
bool allow_rules_match(const std::vector<AllowRule>& rules, std::string_view text, Shell shell);
std::vector<AllowRule> probe_rules(Shell shell);
std::optional<AllowRule> exact_rule(std::string_view text, Shell shell);

}  // namespace remote
