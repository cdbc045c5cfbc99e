// The words of kill commands, as the hard blocks, the risky-command reasons
// and the protection read them.
//   kill_targets(words)         the target words of a kill command's arguments
//   process_number(word)        the number a kill target names where its
//                               text is one: a whole number with a sign, any
//                               zeros before it and blanks around it
//                               ("-0001" and " -1 " are -1); nothing
//                               otherwise
//   pid_list_only(lowered)      the lowered arguments of taskkill or
//                               Stop-Process name only process ids
//   kill_pattern_matches(pattern, candidate)
//                               a pattern of killall without -r or of pidof,
//                               or one too costly to read as a regular
//                               expression, may match the candidate (ASCII
//                               case ignored): each '|' alternative is cut
//                               into literal pieces at its regular-expression
//                               characters, and those occur in the candidate
//                               in order
//   regex_kill_names(command, names)
//                               a pattern of a pkill, pgrep or "killall -r"
//                               command, read as the regular expression it
//                               is (KillRegex), has a match that is the whole
//                               of one of the names; a pattern not read so
//                               (past the 64th, or unreadable) is left to the
//                               caller's reading of the words
//   sh_kills_runner(parsed, names)
//                               a pkill or killall of the line (or a pgrep or
//                               pidof whose ids a kill may take) has a pattern
//                               that matches one of the runner's own process
//                               names: with -f its whole command line, else
//                               the base name of its executable (and its
//                               first 15 bytes, all the system keeps). A
//                               pattern read as a regular expression is
//                               searched for, in the runner's fixed names
//                               too; one that cannot be read so, or past the
//                               64th of the line, may match anything; any
//                               other one is read by kill_pattern_matches.
//                               After "--" every word is a pattern, and a
//                               brace list makes one of each word it makes.
//   add_run_time_patterns(parsed, line)
//                               adds to the model of the line, after its
//                               commands, each pkill, killall, pgrep or
//                               pidof command as it may run where the line
//                               makes a pattern at run time: a variable the
//                               line sets (p=orvo; killall "$p"; a
//                               loop, read given what echo prints), what
//                               echo or printf writes in a substitution
//                               (pkill -f "$(echo orvo)") or hands xargs
//                               (echo orvo | xargs killall), the words a
//                               brace list makes. A piece it does not settle
//                               is any text; a pattern such a piece alone
//                               may make match any name (pkill -f "$p"
//                               with p unset) is left as written. A kill's
//                               process numbers are read the same way where
//                               they are settled (x=-1; kill $x), a piece
//                               not settled also as empty ("-1$x" with x
//                               unset is -1), and the file a dd writes
//                               (x=/dev/sda; dd of="$x"); "$@" and "$*"
//                               also all the words "set --" (or a script's
//                               own shell: the words it is handed, "$0"
//                               first) gives at once, "$2" its second where
//                               one list gives them and no shift moves them;
//                               a cut or an indirection of them ("${@:2}",
//                               "${!#}", "${!n:-x}") and a loop over them
//                               any of them; "$#" the count of the words
//                               given (any count up to it where they may
//                               move). A removal, replacement or substring
//                               of a settled value ("${x%234}", "${1:0:1}")
//                               gives what it may leave of it
//                               (remote/shell/parameter_cuts.h). An eval
//                               whose words the line fills in where its
//                               text reads them again ("eval kill -9
//                               \$$#") runs the commands of each text so
//                               made.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/command.h"

namespace remote::danger {

std::vector<std::string> kill_targets(const std::vector<std::string>& words);
std::optional<long long> process_number(std::string_view word);
bool pid_list_only(const std::vector<std::string>& lowered_words);
bool kill_pattern_matches(std::string_view pattern, std::string_view candidate);
bool regex_kill_names(const SimpleCommand& command, const std::vector<std::string_view>& names);
bool sh_kills_runner(const ParsedCommand& parsed, const std::vector<std::string>& names);
void add_run_time_patterns(ParsedCommand& parsed, std::string_view line);

}  // namespace remote::danger
