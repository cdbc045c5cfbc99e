// Risky commands: harm that cannot be taken back or that reaches past the
// work folder (emptying files, deleting the folder's content, rewriting remote
// history, dropping databases, deleting cluster resources, publishing,
// sending files away, writing home settings), named by a Korean reason text.
// Nothing here refuses a command.
//   risky_command_reason    one simple command: its program name (lowered,
//                           ".exe" cut), its words and their ASCII-lowered copies
//   command_risk_reason     a whole command line of any shell, through the
//                           classifier splitter, with the classes that look at
//                           several words at once
//   is_local_host           "localhost", "127.0.0.1" or "[::1]", also inside a
//                           URL or a user@host:path word
//   positional_words        the words that are not options or option values
//   is_home_or_system_path  "~/.bashrc", "/etc/x", "c:/windows", ...
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/split_words.h"

namespace remote {

std::optional<std::string_view> risky_command_reason(std::string_view program,
                                                     const std::vector<std::string>& words,
                                                     const std::vector<std::string>& lowered);
std::optional<std::string_view> command_risk_reason(std::string_view command);
// The same with the line's split_simple_commands already made.
std::optional<std::string_view> command_risk_reason(std::string_view command,
                                                    const std::vector<SplitCommand>& entries);

bool is_local_host(std::string_view word);
std::vector<std::string> positional_words(const std::vector<std::string>& words,
                                          const std::vector<std::string_view>& value_options,
                                          std::optional<std::string_view> url_option);
bool is_home_or_system_path(std::string_view word);

}  // namespace remote
