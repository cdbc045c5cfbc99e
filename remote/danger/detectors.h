// Whole-line tests shared by the system-change, risky-command and hard-block
// checks. They read the text the same way for every shell.
//   pipes_into_interpreter   "curl $URL | sh": output piped into a shell or
//                            interpreter that reads its program from stdin
//                            ("| python -c ..." carries its own script)
//   downloads_then_runs      "curl -o i.sh $URL && sh i.sh": a download, then a
//                            later command runs a file, an interpreter with a
//                            script, or chmod with x
//   output_redirect_targets  the files written by '>' redirections, in order
//                            ("2>&1" names none)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/split_words.h"

namespace remote {

bool pipes_into_interpreter(std::string_view command);
bool downloads_then_runs(std::string_view command);
// The same over the line's split_simple_commands, for a caller that holds them.
bool downloads_then_runs(const std::vector<SplitCommand>& entries);
std::vector<std::string> output_redirect_targets(std::string_view command);

}  // namespace remote
