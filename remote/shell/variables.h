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
//   filling_of(command)  what a for, select, read, mapfile or set command
//                        fills in: the names it sets and where their values
//                        come from ("for NAME in WORDS" and "select NAME in
//                        WORDS" the words and what comes before it, "for
//                        NAME" the positional parameters, "read NAME…" the
//                        lines handed in, REPLY without a name, "mapfile
//                        NAME" and "readarray NAME" the lines handed in,
//                        MAPFILE without a name, "set -- WORDS" the
//                        positional parameters "@", "*", "1"-"9"); nothing
//                        for any other command
//   declared(command)    the variables a command sets with NAME=VALUE words
//                        of its own (export, declare, typeset, local,
//                        readonly; a name declared with -n refers to the
//                        variable its value names, so its value is "$VALUE")
//                        or with "${NAME:=VALUE}" and "${NAME=VALUE}" in any
//                        of its words, name and value
//   leading_assignments(stage)
//                        the NAME=VALUE words a stage begins with (after
//                        "do", "then", "else", "{" or "("), name and value;
//                        an array "NAME=(a b)" gives a pair for each element
//   environment_assignments(stage)
//                        the NAME=VALUE words anywhere in a stage, which a
//                        script it hands a shell may see ("X=1 sh -c …",
//                        "env X=1 sh -c …", "sudo X=1 sh -c …")
//   here_input(stage)    what the stage's here-strings hand in ("<<< WORD",
//                        the word as the shell cuts it) and the delimiters
//                        of its here-documents ("<<EOF", "<<-'EOF'"), whose
//                        bodies follow on the lines after it
//   names_variable(word, name)
//                        the word names the variable ("$f", "${f}", "${f%/*}",
//                        "${f:-x}") other than as a folder a plain path goes
//                        down from ("$d/build", "${d:?}/build")
//   below_substitution(value)
//                        the value is the folder pwd prints with a plain path
//                        going down from it ("$(pwd)/tmp")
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

struct HereInput {
  std::vector<ShellWord> strings;
  std::vector<std::string> delimiters;
};

std::vector<ShellWord> shell_words(std::string_view stage);
HereInput here_input(std::string_view stage);
std::optional<Filling> filling_of(const SimpleCommand& command);
std::vector<std::pair<std::string, std::string>> leading_assignments(std::string_view stage);
std::vector<std::pair<std::string, std::string>> environment_assignments(std::string_view stage);
std::vector<std::pair<std::string, std::string>> declared(const SimpleCommand& command);
bool names_variable(std::string_view word, std::string_view name);
bool below_substitution(std::string_view value);

}  // namespace remote::danger
