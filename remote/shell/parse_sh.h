// The POSIX shell reader of every check: a conservative tokenizer, not a
// shell. It records every simple command that could run, including those in
// command substitutions ($(…) and backquotes, which also set dynamic), process
// substitutions, here-document bodies and the script of `sh -c`; it looks
// through assignments and wrappers (env, sudo, doas, nice, timeout, nohup,
// xargs, parallel, ...) to the program that really runs; it records the word
// after each output redirection. A `#` that begins a word starts a comment
// to the end of the line; $'…' is decoded; $NAME stays text. A command word
// made of variables the line gives values is also read as what those values
// spell ("e=rm; $e -rf x"), its other expansions left empty ("$(true)$e"),
// and an eval's variables the line gives code read as that code; a
// substitution that prints a folder its text tells (a dirname of a plain
// path) stands for that folder.
// The model and its contract: remote/shell/command.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/command.h"
#include "remote/shell/held_writes.h"
#include "remote/shell/word_reading.h"

namespace remote::danger {

// What a shell filled in of a word (FilledAt, remote/shell/word_reading.h)
// may be any text, quotes and operators included, so a script that holds
// such a piece is read as far as it goes and marked hidden.

// Adds the commands, redirection targets and dynamic flag of `text` to the
// model; `filled` tells what an outer shell filled in of the text.
void parse_sh(std::string_view text, int depth, ParsedCommand& model, const FilledAt& filled = {});
// A fresh model filled at depth 0.
ParsedCommand parse_sh_new(std::string_view text);
// The same, shared: within a verdict (reading_budget.h) the model of each
// text is kept for the verdict's other readings of it, up to a bound, and
// a kept one costs what finding it costs.
std::shared_ptr<const ParsedCommand> parse_sh_kept(std::string_view text);

// A text a command reads on its input: a here-string's word, with what the
// shell filled in of it, or a here-document, whose body follows the line
// (`document`; its text is filled in as the reader reaches it).
struct InputText {
  std::string text;
  FilledAt filled;
  bool document = false;
};

// The simple-command step: drops keywords, walks past assignments and
// wrappers, and records at most one command, or parses the script of a nested
// shell instead. `pieces`, when given, tells beside each word what it may
// become (SimpleCommand::pieces; an empty entry: not known), and `filled`
// what the shell fills in of it (not given: nothing known of a script made
// of the words). `input`: a here-string or here-document the command reads,
// which a shell without a script runs as its script, with the words after
// its options as its positional parameters. `held`: which variables hold
// where the command runs (SimpleCommand::held; not given: none), which an
// eval's script starts with and may empty. `bare`: beside each word, written
// with no quotes (not given: none), so that a command word each of whose
// pieces may be empty may be no word at all: the command is read both as
// that word and as the words after it. `written_command`: the first word
// that looks like an assignment but is written as none (a quoted or escaped
// name, "\"x=/rm\""), which is the command word (not given: none).
void finish_command(std::vector<std::string> words, int depth, ParsedCommand& model,
                    std::vector<WordForms> pieces = {}, std::vector<FilledAt> filled = {},
                    std::optional<InputText> input = std::nullopt, HeldWrites* held = nullptr,
                    std::vector<bool> bare = {}, size_t written_command = SIZE_MAX);

// The script a POSIX shell is handed in its arguments (the one after the
// first option such as -c, -lc or -xc, not "--..."), parsed at depth + 1 into
// the model; false when the arguments carry none. The reader keeps each
// script of a shell and each eval's or trap's code in the model's `scripts` too.
// `shell`: the program that reads it ("bash"), for the builtins it has.
bool parse_shell_script(const std::vector<std::string>& args, int depth, ParsedCommand& model,
                        const std::vector<FilledAt>& filled = {}, std::string_view shell = {});

struct ClosingParen {
  std::string inner;  // the text from start up to the match
  size_t end = 0;     // the position after the match (the end when none)
};
// The ')' that closes a "$(" or "<(" whose content starts at `start`; quotes
// hide brackets, a backslash has no meaning here.
ClosingParen find_closing_paren(const std::vector<char32_t>& chars, size_t start);

// The text with its here-documents read as a shell reads them: a body and
// its closing line are data, of which only the substitutions of an unquoted
// body ("$(…)", backquotes) stay, each on a line of its own. A document that
// no line closes runs to the end of the text.
std::string without_heredoc_bodies(std::string_view text);

// The line may set the variable `name`: it names it outside quotes other
// than as "$name" ("name=…", "read name", "for name in"), or assigns it in
// an expansion ("${name:=…}").
bool line_writes(std::string_view line, std::string_view name);

// The word, without surrounding quote characters, names an agent instruction
// file ("agents.md" or "claude.md", in any folder and ASCII case).
bool is_agent_instruction_file(std::string_view word);

}  // namespace remote::danger
