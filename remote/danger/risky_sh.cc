#include "remote/danger/risky_sh.h"

#include <vector>

#include "remote/danger/detectors.h"
#include "remote/danger/hard_block.h"
#include "remote/danger/kill_words.h"
#include "remote/danger/risky.h"
#include "remote/danger/risky_win.h"
#include "remote/danger/system_change.h"
#include "remote/shell/parse_cmd.h"
#include "remote/shell/parse_ps.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/reading_budget.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/word_match.h"
#include "remote/shell/word_tests.h"

namespace remote {
namespace {

using Reason = std::optional<std::string_view>;
using Words = std::vector<std::string>;

constexpr std::string_view kDownloadRun = "내려받아 바로 실행하는 명령";
constexpr std::string_view kUnknown = "내용을 알 수 없는 명령";
constexpr std::string_view kAgentFile = "에이전트 지침 파일을 바꾸는 명령";
constexpr std::string_view kServiceStop = "서비스를 멈추는 명령";
constexpr std::string_view kWholeFolder = "폴더 안 전체를 지우는 명령";
constexpr std::string_view kOutside = "폴더 밖의 파일을 지우는 명령";
constexpr std::string_view kKillByName = "이름·패턴으로 프로세스를 끄는 명령";

bool cluster_with(const Words& words, char letter) {
  return danger::short_flag_with(words, letter).has_value();
}

Words non_flag(const Words& words) {
  return collect_non_flag_args(words);
}

bool agent_file(std::string_view word, bool windows) {
  return danger::is_agent_instruction_file(word) ||
         (windows && win::is_agent_instruction_file(word));
}

Reason delete_rule(const Words& words, const Words& lowered, bool windows) {
  const bool forceful = cluster_with(words, 'r') || cluster_with(words, 'R') ||
                        cluster_with(words, 'f') ||
                        any_word_in(lowered, {"--recursive", "--force", "-recurse", "-force"});
  const Words plain = non_flag(words);
  for (const std::string& w : plain)
    if (looks_outside_path(w)) return kOutside;
  if (plain.empty()) return std::nullopt;
  if (forceful && any_word_in(plain, {"./*", "./", ".*", ".", "*"})) return kWholeFolder;
  for (const std::string& w : plain)
    if (agent_file(w, windows)) return kAgentFile;
  return std::nullopt;
}

bool all_digits(std::string_view word) {
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

Reason kill_rule(const SimpleCommand& command) {
  if (command.via_xargs) return kKillByName;
  for (const std::string& target : danger::kill_targets(command.args))
    if (target.empty() || target == "0" || (!all_digits(target) && !target.starts_with('%')))
      return kKillByName;
  return std::nullopt;
}

Reason pid_rule(const Words& lowered, bool windows) {
  if (danger::pid_list_only(lowered)) return std::nullopt;
  if (windows && win::kills_only_pids(lowered)) return std::nullopt;
  return kKillByName;
}

// The rows that may settle a command; nothing when the program has no row or
// its open row does not hold.
struct RowResult {
  bool settled = false;
  Reason reason;
};

RowResult program_row(const SimpleCommand& command, const Words& lowered, bool windows) {
  const std::string& name = command.program;
  const Words& words = command.args;
  if (word_in(name, {"rm", "rd", "rmdir", "erase", "shred", "unlink", "del", "remove-item"}))
    return {true, delete_rule(words, lowered, windows)};
  if (name == "kill") return {true, kill_rule(command)};
  if (word_in(name, {"taskkill", "stop-process"})) return {true, pid_rule(lowered, windows)};
  if (word_in(name, {"pkill", "skill", "killall", "slay"})) return {true, kKillByName};
  if (word_in(name, {"iex", "eval", "invoke-expression"})) return {true, kUnknown};
  if (name == "stop-service") return {true, kServiceStop};
  bool open = false;
  if (name == "sc") open = any_word_in(lowered, {"stop", "delete"});
  if (name == "brew") open = any_word_in(lowered, {"stop"});
  if (name == "service") open = any_word_in(lowered, {"stop", "restart"});
  if (name == "systemctl")
    open = any_word_in(lowered, {"stop", "mask", "kill", "disable", "restart"});
  if (name == "launchctl")
    open = any_word_in(lowered, {"kill", "stop", "bootout", "disable", "unload", "remove"});
  if (open) return {false, kServiceStop};
  if (word_in(name, {"cp", "mv", "ln", "install", "copy-item", "move-item"})) {
    const Words plain = non_flag(words);
    for (size_t i = 1; i < plain.size(); ++i)
      if (agent_file(plain[i], windows)) return {false, kAgentFile};
  }
  if (name == "tee") {
    for (const std::string& w : non_flag(words))
      if (agent_file(w, windows)) return {false, kAgentFile};
  }
  if (name == "sed" || name == "perl") {
    bool in_place = cluster_with(words, 'i');
    for (const std::string& w : lowered)
      if (w.starts_with("--in-place")) in_place = true;
    if (in_place)
      for (const std::string& w : non_flag(words))
        if (danger::is_agent_instruction_file(w)) return {false, kAgentFile};
  }
  return {};
}

std::optional<std::string> owned(Reason reason) {
  if (!reason) return std::nullopt;
  return std::string(*reason);
}

}  // namespace

namespace danger {

std::optional<std::string_view> sh_risk_reason(const SimpleCommand& command, bool windows) {
  const Words lowered = clone_strings(command.args);
  const RowResult row = program_row(command, lowered, windows);
  if (row.settled || row.reason) return row.reason;
  if (windows)
    if (Reason reason = win::risk_reason_win(command, lowered)) return reason;
  return risky_command_reason(command.program, command.args, lowered);
}

std::optional<std::string> risk_reason_sh(std::string_view command) {
  return risk_reason_sh(command, split_simple_commands(command));
}

std::optional<std::string> risk_reason_sh(std::string_view command,
                                          const std::vector<SplitCommand>& entries) {
  std::optional<std::string> danger;
  std::optional<ParsedCommand> parsed;
  {
    ReadingBudget budget(command.size());
    parsed = parse_sh_new(command);
    danger = fork_bomb_or_catastrophic(command, *parsed);
    // Past the verdict's budget of work, what the line does is not known.
    if (budget.spent()) return std::string(kUnknown);
    if (danger) return danger;
    if (budget.unread()) return std::string(kUnknown);
  }
  if (pipes_into_interpreter(command) || downloads_then_runs(entries))
    return std::string(kDownloadRun);
  for (const std::string& target : parsed->redirect_targets)
    if (is_agent_instruction_file(target)) return std::string(kAgentFile);
  for (const SimpleCommand& simple : parsed->commands)
    if (Reason reason = sh_risk_reason(simple, false)) return owned(reason);
  return std::nullopt;
}

}  // namespace danger

std::optional<std::string> danger_reason(std::string_view command, Shell shell) {
  if (shell == Shell::Sh) return danger::risk_reason_sh(command);
  if (auto reason = system_danger_reason(command, shell)) return reason;
  if (pipes_into_interpreter(command) || downloads_then_runs(command))
    return std::string(kDownloadRun);
  const ParsedCommand parsed =
      shell == Shell::PowerShell ? ps::parse(command) : cmdexe::parse_new(command);
  if (parsed.dynamic) return std::string(kUnknown);
  for (const std::string& target : parsed.redirect_targets)
    if (win::is_agent_instruction_file(target)) return std::string(kAgentFile);
  for (const SimpleCommand& simple : parsed.commands) {
    if (Reason reason = danger::sh_risk_reason(simple, true)) return owned(reason);
    if (auto copy = native_alias_command(simple))
      if (Reason reason = danger::sh_risk_reason(*copy, false)) return owned(reason);
  }
  return std::nullopt;
}

}  // namespace remote
