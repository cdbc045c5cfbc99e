// The hard-block forms that only PowerShell and cmd.exe commands take, over a
// model from remote::ps::parse or remote::cmdexe::parse (programs already
// normalised, pipes recorded):
//   catastrophic_reason_win  the classes of one simple command (recursive
//                            delete of a drive, home or system folder, disk
//                            tools, restore points and boot settings, taskkill
//                            and Stop-Process aimed at everything or the system)
//   root_delete_reason       the pipeline forms (Get-Process | Stop-Process,
//                            Get-ChildItem <root> | Remove-Item -Recurse)
//   kills_runner_itself      a taskkill or Stop-Process pattern also matches
//                            one of the runner's own images
// and the word helpers they share. A "list value" is a word split at ',',
// pieces trimmed, empty pieces dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/command.h"

namespace remote::win {

std::optional<std::string> catastrophic_reason_win(const SimpleCommand& command,
                                                   const std::vector<std::string>& lowered_args);
std::optional<std::string> root_delete_reason(const ParsedCommand& parsed);
// Drive roots, "Users" and one more folder, Windows/Program Files/ProgramData,
// the home and system variables, registry hives, and the WSL drive forms.
bool is_root_or_home(std::string_view text);
bool kills_runner_itself(const ParsedCommand& parsed, const std::vector<std::string>& own_names);

// `"C:\Program Files\Orvo\orvo.exe" connect` -> "orvo"; `orvo connect` -> "orvo".
std::string image_name(std::string_view text);
std::vector<std::string> collect_image_names(const std::vector<std::string>& texts);
std::optional<std::string> first_image_name(const std::vector<std::string>& texts);

// The list values of the word after each word equal to one of the options.
std::vector<std::string> option_values(const std::vector<std::string>& words,
                                       const std::vector<std::string_view>& options);
// The list values of the words that are neither options nor their values.
std::vector<std::string> positional_values(const std::vector<std::string>& words,
                                           const std::vector<std::string_view>& options);
// The paths a delete command names (-Path, -LiteralPath and positional words).
std::vector<std::string> delete_targets(const std::vector<std::string>& words);
bool is_system_process(std::string_view name);
// "1" or "$true", case and surrounding white space ignored.
bool is_true_word(std::string_view word);
bool lists_root_or_home(const SimpleCommand& command);
bool is_recursive_remove_item(const SimpleCommand& command);

}  // namespace remote::win
