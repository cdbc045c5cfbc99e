// What `orvo connect` prints once the folder is registered: the computer,
// folder, system and shell; the server and user; the execution mode; the git
// state; the tools this computer lacks; a warning for the fully automatic
// mode; and how to use and end the runner. No final line end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "remote/wire/runner_info.h"

namespace orvo::connect {

struct RunnerLink;

std::string print_banner(RunnerLink& link, std::string_view user);
// The tools probed and not found, in the order they were probed.
std::vector<std::string> collect_missing_tools(const std::vector<remote::wire::ToolCheck>& tools);
// "sh", "powershell" or "cmd", as people call them.
std::string_view shell_display_name(remote::Shell shell);

}  // namespace orvo::connect
