// The words of kill commands, as the hard blocks, the risky-command reasons
// and the protection read them.
//   kill_targets(words)         the target words of a kill command's arguments
//   pid_list_only(lowered)      the lowered arguments of taskkill or
//                               Stop-Process name only process ids
#pragma once

#include <string>
#include <vector>

namespace remote::danger {

std::vector<std::string> kill_targets(const std::vector<std::string>& words);
bool pid_list_only(const std::vector<std::string>& lowered_words);

}  // namespace remote::danger
