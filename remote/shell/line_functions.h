// The functions and aliases a POSIX line defines, and the line as it runs
// with each use of them spelled out, for the checks that read what runs.
//   spelled_out(line)  the line with each call of a function it defines
//       ("f() {…}", "function f {…}", "f() (…)") written as its body run
//       where the call stands, the call's words its parameters ("f ~" is
//       "{ set -- ~; BODY }", "f" is "{ set --; BODY }" where the body
//       reads them: it sees and sets the line's variables and folder; so
//       too "eval f ~" and "coproc NAME { f ~; }"), and
//       each use of a name it aliases as the
//       alias's text followed by the use's words (the word after a text
//       that ends in a blank read as an alias too, in a row; aliases set
//       through builtin or command as well). A command word made as the
//       line runs ("$x", "f$E") calls each function it may name: by the
//       values the line gives its variable, else by its written parts. A
//       body that runs the words it is handed ("\"$@\"", "sudo \"$1\"",
//       "eval \"$*\"", "$1 -rf x") runs the call's words before it, with
//       what follows the parameter there. Calls inside a spelled body are
//       spelled out in turn, three levels deep. A call past a budget of
//       inserted text that grows with the line, or past the last level,
//       stays where it stands with the folder it stands in kept in a
//       variable of its function's, followed by what its body does there
//       with its words as parameters (the body with each command that
//       neither changes folder, sets or reads variables or parameters,
//       nor may delete, hand words on or run code made as the line runs
//       written ":") while the budget lasts, and past that by a cd to
//       kAnyFolder where the body may change folder and "X=" kAnyFolder
//       (at its first such call in the text) for each variable it may
//       write but those a local that always runs makes local first, and
//       those it gives only
//       plain text or what a lone mktemp prints; one run of the body per function then
//       reads every such call: each call's words its parameters in turn
//       ("set --" once for each), in any folder the calls stood in
//       ("cd \"${v:?}\""). The run stands at the end of the text (a line, a
//       script, a substitution) while the budget lasts, else at the end of
//       the line; the variables its body may write or unset by name are
//       unset where it stands. Past the last level a chain of bodies that
//       run their words ("f f f rm") is read as the command it ends with.
//       A call runs the body of the last definition before it in its text
//       (with those after that which may not run: in a branch, a loop, a
//       body or after "&&"); where its text defines the name before it only
//       so, or not at all, every body of the name read as one; past 64
//       points where calls see other bodies, any body of the name, each
//       read on its own. A definition in a here-document's body defines
//       nothing. Where the line defines
//       command_not_found_handle, each command may run it with its words.
//       Nothing when the line uses no function or alias it defines.
//   LineFunctions(texts)  the functions and aliases of each text (a line
//       and the scripts it hands a shell or eval, read as one, the widest
//       reach), spelling out any text with them under one budget;
//       overflow() the runs of the bodies whose calls were left to the end
//       of the line, to be read there (a body read there leaves its calls
//       there in turn); alias_texts() the text of each alias.
// Calls inside command substitutions are spelled out there. The reading is
// a tokenizer's, not a shell's: quotes, escapes and comments hide what is
// inside them; a here-document's body is read as lines.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote::danger {

class Speller;

// What stands, past the budget, for a folder a call may leave the line in
// or a variable it may write: any folder. Read as written it is a value
// the line does not show; a reading may take it for the root only as a
// guess.
inline constexpr std::string_view kAnyFolder = "${__any_folder:?}";

class LineFunctions {
 public:
  explicit LineFunctions(const std::vector<std::string_view>& texts);
  ~LineFunctions();
  std::optional<std::string> spelled_out(std::string_view text);
  std::optional<std::string> overflow();
  std::vector<std::string> alias_texts() const;

 private:
  std::unique_ptr<Speller> speller_;
};

std::optional<std::string> spelled_out(std::string_view line);

}  // namespace remote::danger
