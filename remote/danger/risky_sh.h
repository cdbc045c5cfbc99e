// Risky commands judged on the parsed command line of their own shell:
// downloads run at once, content that cannot be seen beforehand, writes to the
// agent instruction files, service stops, deletes outside the folder or of its
// whole content, process kills by name or pattern; what these rules do not
// settle goes on to remote::risky_command_reason (remote/danger/risky.h).
//   danger_reason   the entry for every shell; on PowerShell and cmd.exe it
//                   starts with the system-danger classes and treats a
//                   dynamic parse as unknown content
//   risk_reason_sh  the POSIX shell form
//   sh_risk_reason  one simple command; `windows` is set for commands of
//                   PowerShell and cmd.exe (not for their native-alias copies)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/command.h"
#include "remote/shell/shell.h"
#include "remote/shell/split_words.h"

namespace remote {

std::optional<std::string> danger_reason(std::string_view command, Shell shell);

namespace danger {

std::optional<std::string> risk_reason_sh(std::string_view command);
// The same with the line's split_simple_commands already made.
std::optional<std::string> risk_reason_sh(std::string_view command,
                                          const std::vector<SplitCommand>& entries);
std::optional<std::string_view> sh_risk_reason(const SimpleCommand& command, bool windows);

}  // namespace danger
}  // namespace remote
