// What a line's loops and assignments put into variables, and which
// variables a word names, for the checks that follow a path from the
// command that prints it to the one that deletes it.
//   shell_words(stage)   the words of a stage (a pipeline's part) as the
//                        shell cuts them: quotes removed, escapes applied
//                        ($'…' as remote/shell/escapes.h reads it, to its
//                        first NUL); `expands` when a '$' or a backquote
//                        outside single quotes may make the word other text,
//                        `splits` when one outside all quotes may make it
//                        several words
//   filling_of(command)  what a for, read or set command fills in: the names
//                        it sets and where their values come from ("for NAME
//                        in WORDS" the words and what comes before it, "for
//                        NAME" the positional parameters, "read NAME…" the
//                        lines handed in, REPLY without a name, "set --
//                        WORDS" the positional parameters "@", "*", "1"-"9");
//                        nothing for any other command
//   leading_assignments(stage)
//                        the NAME=VALUE words a stage begins with (after
//                        "do", "then", "else", "{" or "("), name and value
//   names_variable(word, name)
//                        the word names the variable ("$f", "${f}", "${f%/*}",
//                        "${f:-x}") other than as a folder a plain path goes
//                        down from ("$d/build")
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "remote/shell/command.h"

namespace remote::danger {

struct ShellWord {
  std::string text;
  bool expands = false;
  bool splits = false;
};

struct Filling {
  std::vector<std::string> names;
  // The values come from what the commands before it print.
  bool input = false;
  // The values are the positional parameters ("$@").
  bool positional = false;
  // The values are these words (each, or the names a pattern takes).
  std::vector<std::string> words;
};

std::vector<ShellWord> shell_words(std::string_view stage);
std::optional<Filling> filling_of(const SimpleCommand& command);
std::vector<std::pair<std::string, std::string>> leading_assignments(std::string_view stage);
bool names_variable(std::string_view word, std::string_view name);

}  // namespace remote::danger
