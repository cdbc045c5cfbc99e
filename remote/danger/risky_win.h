// Risky PowerShell and cmd.exe commands that only their own vocabulary shows:
// writes to the agent instruction files through cmdlets and .NET calls, jobs
// whose script cannot be seen, emptied files, stopped services, the recycle
// bin, registry values, deletes outside the folder.
//   risk_reason_win            one simple command and its ASCII-lowered words
//   is_agent_instruction_file  "AGENTS.md.", "x\claude.md:stream": the Windows
//                              reading of a file name (stream suffix, trailing
//                              dots and spaces dropped, case ignored)
//   kills_only_pids            taskkill / Stop-Process words that name process
//                              ids only ("/pid 12", "-id 3,4", bare "1234")
//   is_pid_list                "12", "12,13": comma-separated ASCII digit runs,
//                              not "0"
//   kill_command_pids_win      the ids a plain taskkill or Stop-Process names;
//                              none for anything else
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/command.h"

namespace remote::win {

std::optional<std::string_view> risk_reason_win(const SimpleCommand& command,
                                                const std::vector<std::string>& lowered);
bool is_agent_instruction_file(std::string_view word);
bool kills_only_pids(const std::vector<std::string>& lowered);
bool is_pid_list(std::string_view word);
std::optional<std::vector<uint32_t>> kill_command_pids_win(const std::vector<std::string>& words);

}  // namespace remote::win
