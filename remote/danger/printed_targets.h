// Deletions whose targets another command of the line prints: through xargs
// from a pipe ("find / | xargs rm -rf", "echo ~ | xargs rm -rf") or through
// a substitution that is the whole target ("rm -rf $(echo ~)").
//   deletes_printed_root_or_home(command, parsed)  a POSIX command line
//       (and its parse_sh_new model) deletes the root, a home folder or
//       every top folder that way
// The printing commands looked at are those that print the paths they are
// given: find (its start folders; it lists everything below them, or what
// its tests select), echo and printf (their output, escapes and conversions
// applied), realpath, readlink, "ls -d" and dirname (the folder above each
// path), pwd (where the line stands), basename (the names of entries), and
// those that list a folder's entries. A deletion that only removes files
// (no -r) counts when find feeds it everything it walks; a recursive one,
// also when the selection may hold folders.
// Variables carry paths from one command to another: loops, read and
// mapfile (fed by a pipe, a here-string, a here-document or what a loop's
// "done" is handed), set, assignments and the builtins that assign; a
// script handed to a shell is read as a line of its own, its positional
// parameters holding the words after it (a substitution: what it prints)
// and what xargs or find hands on, which also stands where "{}" stood; a
// removal or replacement of a parameter ("${1%x}") or of a variable the
// line gives values ("d=/x; rm -rf "${d%x}"") what it may leave; a
// variable used unquoted holds each word its values split into at blanks
// ("v="a /"; set -- $v").
//   printed_text(command)  what an echo or printf command writes, its
//       escapes and conversions applied (echo's words joined by a blank);
//       nothing for any other command
//   stages_given_what_is_printed(command)  each stage of the line's pipes
//       that an echo or printf feeds, as it runs with what that prints:
//       as its here-string ("echo 'rm -rf ~' | sh" is "sh <<< 'rm -rf ~'"),
//       and after an xargs given no options, as the words it adds. A
//       program that copies its input (remote/shell/input_copies.h) between
//       them hands on what it is given, or its own here-string
//       ("cat <<< 'rm -rf ~' | sh" is the same)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/command.h"

namespace remote::danger {

bool deletes_printed_root_or_home(std::string_view command, const ParsedCommand& parsed);
std::optional<std::string> printed_text(const SimpleCommand& command);
std::vector<std::string> stages_given_what_is_printed(std::string_view command);

}  // namespace remote::danger
