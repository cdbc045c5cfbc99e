// The parsed-command model every check reads, and the dispatch to the parser
// of each shell kind.
//
// A ParsedCommand records what a command line could run:
//   commands          every simple command that can be seen, in the order its
//                     end is reached; a nested piece (command or process
//                     substitution, the script of a nested shell, a PowerShell
//                     subexpression or script block, a cmd.exe block) is parsed
//                     into the same list when the parser meets it, so its
//                     commands come before the command that contains it;
//   redirect_targets  the word after each output redirection, in order;
//   pipes             (index before a single '|', index after it) into
//                     commands; filled for PowerShell and cmd.exe only;
//   dynamic           part of what would run is made only at run time
//                     (substitutions, variables as command names, nesting past
//                     the depth limit, ...). Never cleared once set.
//   hidden            a command will run whose text no check can read: a
//                     program word made at run time ("$(echo rm)", "${X:-rm}"),
//                     a shell that reads its script from its input
//                     ("… | sh", "bash -s", "bash <<< …"), or (sh) a piece
//                     nested past the depth limit. Implies dynamic.
// Parsing never fails: unclosed quotes and brackets run to the end of the text.
//
// The three parsers share one contract: they take the text, a nesting depth
// and a model to add to; at depth kMaxParseDepth or more they set dynamic and
// record nothing; nested pieces are parsed at depth + 1 into the same model.
//   sh          remote::danger::parse_sh    (remote/shell/parse_sh.h)
//   PowerShell  remote::ps::parse_text      (remote/shell/parse_ps.h)
//   cmd.exe     remote::cmdexe::parse       (remote/shell/parse_cmd.h)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "remote/shell/shell.h"
#include "remote/shell/word_reading.h"

namespace remote {

// Nesting depth at which a parser stops reading and sets dynamic; the top
// level is 0, so four levels below it are read.
inline constexpr int kMaxParseDepth = 5;

// Where a command runs in the structure of its line (sh only;
// remote/shell/command_flow.h): the scopes around it, outermost first, each
// with an id of its own (a script read inside a command, a substitution's
// or a shell's, is a scope that runs apart, eval's one that runs in the
// same shell); the operator before it ("&&", "||", "|", ";", a line break,
// ")"; empty at the start of its script), which links it to the command
// before, or the scope it opens to the command before that scope;
// `placed`: the reader has set it.
struct CommandPlace {
  enum class Kind : uint8_t { kSubshell, kLoop, kBranch, kFunction, kGroup, kScript, kEval };
  struct Scope {
    uint32_t id = 0;
    Kind kind = Kind::kGroup;
    bool operator==(const Scope&) const = default;
  };
  std::vector<Scope> scopes;
  std::string after;
  bool placed = false;

  bool operator==(const CommandPlace&) const = default;
};

struct SimpleCommand {
  // The name checks compare: remote::danger::program_name of the command word
  // (PowerShell: the cmdlet an alias stands for, or "[type]::member" for a
  // recorded .NET call).
  std::string program;
  // The words after the command word: quotes removed, escapes applied, case kept.
  std::vector<std::string> args;
  // The command word as written (quotes removed, case kept); PowerShell and
  // cmd.exe only, empty for sh.
  std::string written;
  // The PowerShell alias through which program was found.
  std::optional<std::string> alias_of;
  // Arguments or input arrive at run time from another command: after xargs or
  // parallel in sh, directly after a single '|' in PowerShell and cmd.exe.
  bool via_xargs = false;
  // Beside args (sh only; empty when not known): the words the reader knows
  // the argument may become, its brace lists and sequences made, each as
  // pieces (remote/shell/word_reading.h). What an outer shell filled in is
  // unknown from there to the word's end. An empty entry: the text tells
  // all (plain text, or an argument not read from the line); arg_pieces
  // reads it.
  std::vector<danger::WordForms> pieces;
  // The variables its arguments name that a write before it holds where it
  // runs, with a value that cannot be empty (sh only; remote/shell/held_writes.h).
  std::vector<std::string> held = {};
  // The variables its arguments replace a part of or take a substring of
  // ("${X/a/b}", "${X:1}") that a write before it gives a value it spells
  // out as plain text, where nothing the reading does not follow may have
  // written them since (sh only; remote/shell/held_writes.h).
  std::vector<std::string> spelled = {};
  CommandPlace place = {};
  // The command word follows a program that runs it as a process of its
  // own (env, nice, sudo, …; not command, builtin or bash's time): a
  // builtin named there never acts on the shell that reads the line;
  // `wrapped`: it follows any such word, time too, which another shell
  // runs as a program; `redirected`: it has a redirection, which may fail
  // and skip it (sh only).
  bool own_process = false;
  bool wrapped = false;
  bool redirected = false;
  // eval of text that is all the line's own (no piece a shell fills in),
  // which the reader read in place, within the levels it reads: its
  // commands, recorded before it, are those it runs (sh only).
  bool read_in_place = false;

  bool operator==(const SimpleCommand&) const = default;
};

// A script handed to a POSIX shell ("sh -c SCRIPT a b") or to eval, as read
// into the model: its text, its positional parameters (the words after it,
// $0 first; none for eval, which keeps those it has), whether xargs or find
// adds the paths it hands on after them, and the depth it was read at.
struct ShellScript {
  std::string text;
  std::vector<std::string> parameters;
  bool handed = false;
  int depth = 0;
  // How many of the model's commands were recorded before the script's
  // own: the substitutions in its words are among them.
  size_t commands_before = 0;
  // eval runs it in the shell that reads it: what it assigns stays set.
  bool same_shell = false;
  // Each parameter after $0 is handed to it as "$1" in turn (parallel's
  // arguments), not in its own place.
  bool each = false;
  // The word that names the shell reading it from its input, where one does.
  std::string shell = {};

  bool operator==(const ShellScript&) const = default;
};

struct ParsedCommand {
  std::vector<SimpleCommand> commands;
  std::vector<std::string> redirect_targets;
  std::vector<std::pair<size_t, size_t>> pipes;
  bool dynamic = false;
  bool hidden = false;
  // Each script handed to a shell that was read (sh only).
  std::vector<ShellScript> scripts = {};

  bool operator==(const ParsedCommand&) const = default;
};

// What argument k of the command may become: its recorded pieces, or, where
// none are recorded, its text as read_word_pieces reads it (one word).
danger::WordForms arg_pieces(const SimpleCommand& command, size_t k);
// Argument k is one word of plain text: no expansion, pattern or list.
bool arg_is_literal(const SimpleCommand& command, size_t k);

// A fresh model filled by the parser of the shell kind at depth 0.
ParsedCommand parse_command(std::string_view text, Shell shell);

// A one-line account of a model, for logs and test expectations: the commands
// separated by " ; ", each as program(arg,arg) with "@alias" after an alias and
// "*" when via_xargs; then " > target,target" for redirections, " | 0-1 2-3"
// for pipes, " !dyn" when dynamic and " !hidden" when hidden.
std::string summarize(const ParsedCommand& model);

}  // namespace remote
