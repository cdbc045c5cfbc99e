// The quick splitter the command classifiers share for POSIX-style command
// lines. It is not a shell parser: it knows no quoting (quote characters are
// simply deleted), no escapes and no redirections. The text is cut into simple
// commands at line ends and at & ( ) ; | ` and brace groups ("${NAME}" stays
// whole), each piece is split at white space, and the program word is found
// behind assignments and the wrappers env, exec, time, nice, nohup, timeout,
// command, builtin and the like. Any text gives a list, possibly empty.
//   "A=1 nice -n 5 /usr/bin/Python3.EXE app.py" -> {python3, [app.py], /usr/bin/Python3.EXE}
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace remote {

struct SplitCommand {
  std::string program;            // last path piece, ASCII-lowered, ".exe" cut
  std::vector<std::string> args;  // the words after the program word, case kept
  std::string written;            // the program word as split

  bool operator==(const SplitCommand&) const = default;
};

std::vector<SplitCommand> split_simple_commands(std::string_view text);

// The text with a line feed in place of every character at which the
// splitter cuts (one character for one, so positions stay), "${…}" kept.
std::string mark_separators(std::string_view text);

// "py", "python", and "python" followed only by digits and dots ("python3.12").
bool is_python_name(std::string_view name);

}  // namespace remote
