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
//                        for any other command. `cut` when a read or
//                        mapfile may hand a part of a line (read's -d, -n,
//                        -N; mapfile's -d), `counted` when that part may
//                        end anywhere (read's -n, -N)
//   field_parts(text, counted)
//                        what a read that cuts its input, or a split at a
//                        set IFS, may make of a text: each piece between
//                        characters that may be delimiters, and (`counted`)
//                        the folder each begins with ("/", "~")
//   value_field_parts(value)
//                        the same for a value as written: a command
//                        substitution's text is none of it ("$(…)", "`…`"),
//                        nor a part that stands against one, which what it
//                        prints joins
//   sets_ifs(line)       the line gives IFS a value that is not empty
//   references(command)  the names declare, typeset or local makes refer to
//                        another variable (-n), with a value or without
//   element_value(value) an array element's value without its "[key]="
//   line_assignments(line)
//                        what a line's stages assign, by name (the first
//                        few values of each, up to 1 KiB long; `every`: all
//                        of them, whole, each once): the NAME=VALUE words each
//                        begins with, or those of the builtin it runs
//                        ("export", "declare", "local", …);
//                        kept_line_assignments: the same, shared, not copied
//   assigned_values(assignments, word)
//                        the word with each value assigned to the variable
//                        it first names ("$NAME", "${NAME}") in its place:
//                        "h=~; cd "$h"" gives "~", "x=root; rm -rf /$x"
//                        gives "/root"; given `cuts`, also a removal,
//                        replacement or substring of it, as what it
//                        may leave ("e=evalx; ${e%x}" gives "evalx" and
//                        "eval", remote/shell/parameter_cuts.h)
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
//   whole_variable(word) the name of the variable or parameter a word is
//                        whole, with or without braces ("$p", "${p}", "$0",
//                        "$1", "${12}", "$@", "$*"), or nothing; a number
//                        as parameter_number gives it ("${010}" is "10")
//   parameter_number(name)
//                        which numbered parameter a name of digits is, as a
//                        shell counts: leading zeros count for nothing
//                        ("010" is the tenth, "00" is "$0"), one too long to
//                        count past any list's end; nothing for any other name
//   value_fields(value, ifs)
//                        the words a variable holding `value` gives where it
//                        stands whole and unquoted: the value and each word
//                        a leading expansion in it may stand for
//                        (word_reading.h), split at blanks, tabs and line
//                        breaks (`ifs`: the line sets IFS, and also at each
//                        character field_parts may cut at); a blank inside
//                        "${…}" cuts nothing; each word once
//   named_word(written)  the variable a word names whole, as written with
//                        its quotes: "$v" and "${v}" bare, or in double
//                        quotes (`quoted`); "${a[@]}", "${a[*]}" or "${a[k]}"
//                        (`element`: any of its elements); nothing for a
//                        positional or special parameter or any other word
//   below_substitution(value)
//                        the value is the folder pwd prints with a plain path
//                        going down from it ("$(pwd)/tmp")
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "remote/shell/command.h"
#include "remote/shell/parameter_cuts.h"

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
  // A part of a line may be handed, not the whole; one that may end
  // after any number of characters.
  bool cut = false;
  bool counted = false;
};

struct HereInput {
  std::vector<ShellWord> strings;
  std::vector<std::string> delimiters;
};

std::vector<ShellWord> shell_words(std::string_view stage);
HereInput here_input(std::string_view stage);
std::optional<Filling> filling_of(const SimpleCommand& command);
// Where the words a "set" gives the positional parameters begin, its
// options (from words[k] on) passed over: a lone "+" is one, "-o" anywhere
// in a cluster takes the next word unless that is an option; "--" or "-"
// ends them (as bash reads "set -o --"; dash stops there). SIZE_MAX where
// it gives none (options alone, "set -").
size_t set_words_from(const std::vector<std::string>& words, size_t k);
std::vector<std::pair<std::string, std::string>> leading_assignments(std::string_view stage);
std::vector<std::pair<std::string, std::string>> environment_assignments(std::string_view stage);
std::vector<std::pair<std::string, std::string>> declared(const SimpleCommand& command);
bool names_variable(std::string_view word, std::string_view name);
std::vector<std::string> field_parts(std::string_view text, bool counted);
std::vector<std::string> value_field_parts(std::string_view value);
bool sets_ifs(std::string_view line);
std::vector<std::string> references(const SimpleCommand& command);
std::string element_value(std::string_view value);
using AssignedValues = std::map<std::string, std::vector<std::string>>;
AssignedValues line_assignments(std::string_view line, bool every = false);
std::shared_ptr<const AssignedValues> kept_line_assignments(std::string_view line,
                                                            bool every = false);
std::vector<std::string> assigned_values(const AssignedValues& assigned, std::string_view word,
                                         std::optional<CutPlaces> cuts = std::nullopt);
bool below_substitution(std::string_view value);
std::vector<std::string> value_fields(std::string_view value, bool ifs);
struct NamedWord {
  std::string name;
  bool quoted = false;
  bool element = false;
};
std::optional<NamedWord> named_word(std::string_view written);
std::optional<std::string> whole_variable(std::string_view word);
std::optional<size_t> parameter_number(std::string_view name);

}  // namespace remote::danger
