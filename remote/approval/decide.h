// Whether a command may run without asking the user, and the small command
// helpers the executor uses around a run.
//   runs_without_asking  read_only: never; auto: unless it has a system-danger
//                        reason or part of it cannot be read before it runs
//                        (PowerShell and cmd.exe: a dynamic parse; sh: a
//                        hidden one): what cannot be seen is not judged safe;
//                        ask and allowlist: when an effective rule matches
//   rules_may_cover      whether the person's permission rules may stand for
//                        an approval of the line: not where its reading ran
//                        past the verdict's budget (sh), which is asked about
//                        in every mode
//   effective_rules      ask: remembered; allowlist: probe, --allow, remembered
//   remember_rule        appends a rule unless an equal one is listed
//   kill_command_pids    the ids of a plain kill ("kill -9 1234", "Stop-Process
//                        -Id 10,11", "taskkill /PID 99"); none for anything else
//   mode_warnings        notes on modes that do not work as named on a shell
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/approval/allow_rules.h"
#include "remote/shell/shell.h"
#include "remote/wire/mode.h"

namespace remote {

bool runs_without_asking(Mode mode, Shell shell, const std::vector<AllowRule>& allow_rules,
                         const std::vector<AllowRule>& remembered, std::string_view command);
bool rules_may_cover(Shell shell, std::string_view command);
std::vector<AllowRule> effective_rules(Mode mode, Shell shell,
                                       const std::vector<AllowRule>& allow_rules,
                                       const std::vector<AllowRule>& remembered);
// True when the rule was added.
bool remember_rule(std::vector<AllowRule>& remembered, const AllowRule& rule);
std::optional<std::vector<uint32_t>> kill_command_pids(std::string_view command, Shell shell);
std::vector<std::string> mode_warnings(Shell shell);

}  // namespace remote
