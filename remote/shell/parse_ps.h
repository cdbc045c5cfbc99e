// The PowerShell reader of every check. It records the command word of each
// simple command it can see (aliases resolved to their cmdlets, parameter
// tokens lower-cased and completed for the cmdlets whose parameters matter),
// output redirections and pipes; it follows the pieces PowerShell would run
// (subexpressions, script blocks, hashtable values, arguments of .NET calls,
// and nested shells through remote/shell/unwrap.h); and it sets dynamic wherever
// what runs is made at run time: `& $x`, Invoke-Expression, Add-Type,
// [ScriptBlock]::Create, --%, $ExecutionContext, jobs from files or variable
// blocks, a shell started by Start-Process with an argument list, an
// undecodable -EncodedCommand, and a here-string left open.
// Recorded .NET calls have the program "[io.file]::delete" and the like.
// The model and its contract: remote/shell/command.h.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/command.h"

namespace remote::ps {

// One word of the tokenizer.
struct PsWord {
  std::string text;        // quotes removed, escapes applied
  bool quoted = false;     // part of it came from a quoted or here-string literal
  bool parameter = false;  // a "-name" parameter token
  bool plain = true;       // holds no variable, subexpression, block or type
  bool nested = false;     // holds (…), an unquoted $(…), {…} or […]
  bool block = false;      // holds a {…} script block or hashtable
  bool present = false;    // has started; only present words are emitted
};

// A fresh model filled at depth 0 with the deep tests (risky forms, .NET call
// records, nested-shell unwrap) on.
ParsedCommand parse(std::string_view text);
// Adds a UTF-8 text's commands to a model at `depth`, deep tests on.
void parse_text(std::string_view text, int depth, ParsedCommand& model);
// Like parse, with the deep tests off.
ParsedCommand parse_shallow(std::string_view text);
void parse_chars(std::span<const char32_t> chars, int depth, bool deep, ParsedCommand& model);

struct Finished {
  bool recorded = false;
  size_t index = 0;  // position in commands when recorded
};
// Turns the words of one simple command into a SimpleCommand.
Finished finish_command(std::vector<PsWord> words, bool call_operator, bool after_pipe, int depth,
                        bool deep, ParsedCommand& model);

struct ResolvedName {
  std::string name;                  // the cmdlet, or the program name
  std::optional<std::string> alias;  // the alias it was found through
};
// The alias table lookup on remote::danger::program_name of the word; a word
// ending in ".exe" is never an alias (curl.exe stays curl).
ResolvedName resolve_alias(std::string_view word);
// A parameter word completed to the one parameter of the cmdlet (or the common
// parameters) it is a prefix of: "-rec" -> "-recurse" for remove-item.
std::string complete_parameter(std::string_view cmdlet, std::string_view word);

// The position of the bracket closing one whose content starts at `from`;
// quoted text and backtick escapes are passed over. chars.size() when none.
size_t find_closing(std::span<const char32_t> chars, size_t from, char32_t open, char32_t close);
// Parses the bracketed pieces inside an expression: (…) and {…} as commands,
// @{…} as an expression again.
void parse_expression_pieces(std::span<const char32_t> chars, int depth, bool deep,
                             ParsedCommand& model);
// The arguments of a .NET call: split at top-level commas, quotes removed.
std::vector<std::string> split_call_arguments(std::span<const char32_t> chars);
// "=", "+=", "-=", "*=", "/=", "%=", "??=".
bool is_assignment_operator(std::string_view text);

}  // namespace remote::ps
