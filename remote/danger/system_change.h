// Whether a command installs software or changes this computer beyond the
// work folder, as a Korean category label ("패키지 관리자 명령", "관리자 권한으로
// 실행하는 명령", ...), or none. Only the presence of a label matters to the
// allow rules and the approval reason; the labels are not shown.
//   system_change_reason     the entry, for any shell
//   system_change_reason_sh  POSIX lines, through the classifier splitter;
//                            also the inner command of find -exec, xargs,
//                            watch and parallel on every shell
//   line_system_change       whole-line tests (pipe into an interpreter,
//                            download then run, runas, writes to a device)
//   program_system_change    one simple command by name and words; `written`
//                            is the command word as typed (empty when unknown)
//   windows_system_change    the names that count only for PowerShell and cmd
//   native_alias_command     a PowerShell command typed as sc, where, curl,
//                            wget or sort, renamed back to that native name
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/command.h"
#include "remote/shell/shell.h"
#include "remote/shell/split_words.h"

namespace remote {

std::optional<std::string_view> system_change_reason(std::string_view command, Shell shell);
// Skip leaves out the pipe into an interpreter and the download then run, for
// a caller that has just looked for both on the same line (risk_reason_sh).
enum class LineRuns { Look, Skip };
std::optional<std::string_view> system_change_reason_sh(std::string_view command,
                                                        LineRuns runs = LineRuns::Look);
// The same with the line's split_simple_commands already made.
std::optional<std::string_view> system_change_reason_sh(std::string_view command,
                                                        const std::vector<SplitCommand>& entries,
                                                        LineRuns runs);
std::optional<std::string_view> line_system_change(std::string_view command,
                                                   LineRuns runs = LineRuns::Look);
std::optional<std::string_view> program_system_change(std::string name,
                                                      const std::vector<std::string>& words,
                                                      std::string_view written, bool windows);
std::optional<std::string_view> windows_system_change(std::string_view name,
                                                      const std::vector<std::string>& words);
std::optional<SimpleCommand> native_alias_command(const SimpleCommand& command);

}  // namespace remote
