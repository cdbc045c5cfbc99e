#include "remote/approval/decide.h"

#include "base/utf8.h"
#include "remote/danger/fork_bomb.h"
#include "remote/danger/hard_block.h"
#include "remote/danger/risky_win.h"
#include "remote/shell/parse_cmd.h"
#include "remote/shell/parse_ps.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/program_name.h"
#include "remote/shell/reading_budget.h"
#include "remote/shell/word_tests.h"

namespace remote {
namespace {

std::optional<std::vector<uint32_t>> sh_kill_pids(const std::vector<std::string>& words) {
  if (utf8::ascii_lower(words[0]) != "kill" || words.size() < 2) return std::nullopt;
  std::vector<uint32_t> pids;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "-s" || w == "-n") {
      if (++i >= words.size()) return std::nullopt;
    } else if (w == "--") {
      continue;
    } else if (w.starts_with('-')) {
      if (!pids.empty() || w.size() < 2) return std::nullopt;
      for (char c : std::string_view(w).substr(1))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
          return std::nullopt;
    } else {
      const auto pid = pid_word(w);
      if (!pid) return std::nullopt;
      pids.push_back(*pid);
    }
  }
  if (pids.empty()) return std::nullopt;
  return pids;
}

// Part of what would run cannot be read before it runs: on PowerShell and
// cmd.exe any dynamic piece; on a POSIX shell a program named at run time, a
// script a shell reads from its input (substitutions in arguments are
// common and their commands are read), or functions that may be a fork
// bomb where part of the line is past what is read.
bool cannot_be_read(std::string_view command, Shell shell) {
  if (shell == Shell::PowerShell) return ps::parse(command).dynamic;
  if (shell == Shell::Cmd) return cmdexe::parse_new(command).dynamic;
  // A line whose reading runs past the verdict's budget is not read, nor
  // one that may be a fork bomb where part of it is not read.
  danger::ReadingBudget budget(command.size());
  return danger::parse_sh_new(command).hidden || danger::may_be_fork_bomb(command) ||
         budget.unread();
}

// Auto mode runs what has no system-danger reason and can be read whole.
bool runs_in_auto(Shell shell, std::string_view command) {
  if (shell == Shell::Sh) {
    const danger::ShVerdict verdict = danger::sh_danger_verdict(command);
    if (verdict.reason || verdict.past_budget) return false;
  } else if (system_danger_reason(command, shell)) {
    return false;
  }
  return !cannot_be_read(command, shell);
}

}  // namespace

bool rules_may_cover(Shell shell, std::string_view command) {
  return shell != Shell::Sh || !danger::sh_danger_verdict(command).past_budget;
}

std::vector<AllowRule> effective_rules(Mode mode, Shell shell,
                                       const std::vector<AllowRule>& allow_rules,
                                       const std::vector<AllowRule>& remembered) {
  std::vector<AllowRule> rules;
  if (mode == Mode::Ask) {
    rules = remembered;
  } else if (mode == Mode::Allowlist) {
    rules = probe_rules(shell);
    rules.insert(rules.end(), allow_rules.begin(), allow_rules.end());
    rules.insert(rules.end(), remembered.begin(), remembered.end());
  }
  return rules;
}

bool runs_without_asking(Mode mode, Shell shell, const std::vector<AllowRule>& allow_rules,
                         const std::vector<AllowRule>& remembered, std::string_view command) {
  switch (mode) {
    case Mode::ReadOnly:
      return false;
    case Mode::Auto:
      return runs_in_auto(shell, command);
    case Mode::Ask:
    case Mode::Allowlist:
      return allow_rules_match(effective_rules(mode, shell, allow_rules, remembered), command,
                               shell);
  }
  return false;
}

bool remember_rule(std::vector<AllowRule>& remembered, const AllowRule& rule) {
  for (const AllowRule& known : remembered)
    if (same_rule(known, rule)) return false;
  remembered.push_back(rule);
  return true;
}

std::optional<std::vector<uint32_t>> kill_command_pids(std::string_view command, Shell shell) {
  const auto words = check_command_shape(command, shell);
  if (!words) return std::nullopt;
  if (shell != Shell::Sh) return win::kill_command_pids_win(*words);
  return sh_kill_pids(*words);
}

std::vector<std::string> mode_warnings(Shell shell) {
  if (shell != Shell::Cmd) return {};
  return {
      "이 컴퓨터(Windows cmd)에서는 허용 목록이 동작하지 않아, 권한을 올려도 명령마다 계속 "
      "묻습니다"};
}

}  // namespace remote
