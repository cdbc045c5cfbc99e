// Which variables hold a value that cannot be empty at each point of a
// script, as the sh reader meets its commands in order. A write holds where
// a later command runs only when it is an assignment with no command word
// ("X=1", not "X=1 true" nor ": X=1"), or one export, readonly, declare,
// typeset or local makes, or "${X:=word}" with a word of its own; in the
// same shell (not in a subshell, a pipeline's stage, a background job or a
// function's body, which runs only when called); where it always runs
// (not after "&&" or "||", nor inside if, case or a loop past its end);
// and with a value that cannot be empty ("X=$Y" and "X=$(…)" may be,
// unless Y holds; "X=$1" where "set --" or the script's caller spells the
// parameter out; an array may be; one with a blank splits). A write on
// every branch of an if with an else, or "[ -n "$X" ] || X=word", holds
// past it. unset, a declaration with no value, a read, mapfile, getopts,
// "printf -v" or "wait -p" of the name (also behind builtin, command or
// time), and a for loop's variable past the loop may leave it empty again;
// in the loop's body the variable holds where no word of its list may be
// the empty word (one quoted whose expansions may all be empty: "\"$X\"",
// "\"$@\"" where a parameter may be, "for X" without a list the same);
// a command word made as the line runs, a name the reading cannot settle
// ("unset $1", "unset X[0]"), a name reference, and code the reading does
// not see (a sourced file, a trap's, an eval's made as the line runs) may
// empty any, wherever they stand. Past a trap that may run before a
// command, a coprocess, a name reference or any write to IFS but blanks,
// nothing holds. Arithmetic ("let", "$((X=1))", "declare -i") may write
// any name it holds. A group piped, run in the background or after "&&"
// or "||" keeps its writes. A default holds where its test always runs and
// the value before was not blanks alone. A held value cut from the front,
// taken in part or by element ("${X#b}", "${X:5}", "${X[1]}") is not
// settled, nor a cut of a value, a parameter copied or a default's word
// that is a pattern, has a "." or ".." piece, or a path from the root or a
// home: the deletion does not see it.
//   word(word, pieces) each word of a simple command as the reader ends
//                      it, quotes removed, and what it may become (empty:
//                      its text tells all): the reserved words the command
//                      begins with (if, else, fi, for, "{", ...) open and
//                      close scopes there, before the words after them
//   command(words, pieces, end, printing, quoted, redirected)
//                      the same command once read, its words past those
//                      reserved words (`redirected`: it has a redirection,
//                      which may fail before its assignments or a
//                      declaration's are made, or words the shell may read
//                      otherwise, so that they are none): the
//                      operator that ends it ("&&", "||", "|", "&", ";",
//                      a line break, or nothing at the end), and beside
//                      each word whether every command substitution in it
//                      prints something (always_prints) and whether it
//                      stays a word where what it expands is empty (quoted:
//                      "\"$X\"", "$X''"; each parameter of "\"$@\"")
//   always_prints(script)
//                      the script is one command of a program that prints
//                      a name whenever it succeeds ("mktemp -d", "pwd"),
//                      which a substitution gives as a value that is not
//                      empty
//   runs(words, pieces)
//                      the same command as it is about to run, before the
//                      code it hands on is read: IFS it gives eval or a
//                      sourced file splits that code's values
//   parenthesis(open, function)
//                      a '(' or ')' between commands; `function`: the "()"
//                      after a function's name
//   holds(name)        the variable holds a value that cannot be empty
//   holds_piece(text)  an unknown piece is one parameter expansion ("$X",
//                      "${X}", "${X%/*}") of a variable that holds, or of a
//                      positional parameter the last "set --" or the
//                      script's caller gave a word that is not empty (in
//                      a function's body, each call's); one set again in
//                      a branch, loop, group or eval, or by a "set --"
//                      right after another that gives it none or a wider
//                      one, does not hold past it
//   spelled(name)      the variable holds a value a write spelled out as
//                      plain text, its last write one the reading follows
//                      (not an append, nor a name the shell keeps itself:
//                      "LINENO", "PWD", …), in a script with no piece an
//                      outer shell filled in (filled_in())
//   expanded_name(piece)
//                      the name a piece "$X", "${X}" or "${X%…}" expands
//   parameters(given)  the script's parameters are these words, spelled
//                      out: a copy of one that is not empty holds
//   ReadAtBest         while one lives on the thread, what the reading
//                      takes at its worst where the text does not tell is
//                      taken at its best, so what rests on the worst is
//                      found a guess: a command substitution whose output
//                      is not read (the last stage of one of its
//                      statements neither echo nor printf, nor a command
//                      that surely prints nothing or sends its output
//                      elsewhere) prints something, and a declare or
//                      typeset makes its write (/bin/sh may have neither:
//                      at worst a name they give a value keeps the one it
//                      had, and one that held holds a value not spelled
//                      out); read_at_best() tells
//   declarations_known(shell)  the script's shell ("bash", "zsh", "ksh") has
//                      typeset, and but for ksh declare and local (a ksh
//                      may have local or not): their writes are made;
//                      bash's local fails outside a function
//   prints_nothing(script)  the script of a command substitution surely
//                      prints no more than blanks: the last stage of each
//                      of its statements a command that prints nothing
//                      ("true", "echo", "printf ''", "cd", "exit", "date
//                      +") or sends its output elsewhere (">/dev/null")
//   substitution_text(piece)  the script of a piece "$(…)" or "`…`"
//   may_redefine_tests(line)
//                      the text may make "[" or "test" a function or an
//                      alias (a name so written before "(" or after
//                      "function", or any alias)
//   tests_redefined()  the line may do so: "[" is then a command the
//                      reading does not see, which may write any name; so
//                      too past code the reading does not see (forget()),
//                      and past an eval whose script may
//   forget()           nothing holds any longer: code the reading does not
//                      see ran in this shell
//   same_shell()       what a script run in the same shell (eval) starts
//                      with: what holds here, with no scope open (in a
//                      function's body, its parameters each call's)
//   keep_losses(after) what such a script may have emptied is no longer
//                      held here
//   loops()            how many loops (for, select, while, until) are open
//   loop_losses()      the names the body of the loop closed last may
//                      leave empty (unset, read, a value that may be
//                      empty, in a loop inside it too, not in a subshell):
//                      the next round runs the whole body again with
//                      them so, the commands before that write included
//   loop_rewrites()    the names that body gives a value (an eval in it
//                      one other than it spelled out before), which the
//                      next round holds before that write too
//   arithmetic(text)   an arithmetic command's expression ("(( x = 5 ))"):
//                      each name in it may be a number from here on, no
//                      value spelled out
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "remote/shell/word_reading.h"

namespace remote::danger {

std::string_view expanded_name(std::string_view piece);
bool always_prints(std::string_view script);
bool prints_nothing(std::string_view script);
std::optional<std::string_view> substitution_text(std::string_view piece);
bool may_redefine_tests(std::string_view line);

class ReadAtBest {
 public:
  ReadAtBest();
  ~ReadAtBest();
  ReadAtBest(const ReadAtBest&) = delete;
  ReadAtBest& operator=(const ReadAtBest&) = delete;
};
bool read_at_best();

class HeldWrites {
 public:
  void word(const std::string& word, const WordForms& pieces);
  void command(const std::vector<std::string>& words, const std::vector<WordForms>& pieces,
               std::string_view end, const std::vector<bool>& printing,
               const std::vector<bool>& quoted, bool redirected = false);
  void parenthesis(bool open, bool function);
  void runs(const std::vector<std::string>& words, const std::vector<WordForms>& pieces);
  bool holds(std::string_view name) const;
  bool holds_piece(std::string_view text) const;
  bool spelled(std::string_view name) const;
  void filled_in();
  void tests_redefined() { tests_redefined_ = true; }
  // "NAME+=value" appends in bash, zsh and ksh, and dash runs it as a
  // command of that name; which shell runs a script is no surer than its
  // name, which the line may point elsewhere: the append is the reading at
  // best (read_at_best), the command the reading at worst.
  static bool appends() { return read_at_best(); }
  // A script handed to bash, zsh or ksh by name: the shell's keywords
  // ("time") are known.
  bool keywords_known() const { return typeset_; }
  // The shell the script was handed to by name, where it was.
  std::string_view known_shell() const {
    return !typeset_ ? "" : bash_ ? "bash" : declare_ ? "zsh" : "ksh";
  }
  void declarations_known(std::string_view shell) {
    typeset_ = true;
    declare_ = shell != "ksh";
    bash_ = shell == "bash";
  }
  void forget();
  void parameters(const std::vector<std::string>& given);
  // The positional parameters where they are words the script spells out
  // (those of the last "set --", or of its caller), else none; valid until
  // the next change.
  const std::vector<std::string>* positional() const;
  HeldWrites same_shell() const;
  void keep_losses(const HeldWrites& after);
  size_t loops() const;
  const std::set<std::string>& loop_losses() const { return loop_losses_; }
  const std::set<std::string>& loop_rewrites() const { return loop_rewrites_; }
  void arithmetic(std::string_view text);

 private:
  enum class Scope { kSubshell, kBranch, kGroup, kFunction };
  // The positional parameters: `words` where a "set --" right after
  // another may have left either one's (the calls a run of a body reads),
  // and the words the last one gave (`own`, where `exact`).
  struct Parameters {
    std::vector<std::string> words;
    std::vector<std::string> own;
    bool exact = true;
    bool operator==(const Parameters&) const = default;
  };
  struct Open {
    Scope scope;
    size_t mark;  // the length of changes_ when it opened
    // An if's: the names each branch ended so far wrote, and whether an
    // else leaves no path past all branches.
    std::optional<std::set<std::string>> every = std::nullopt;
    bool otherwise = false;
    bool always = false;     // an if that runs wherever the script goes on
    std::string after = {};  // a group's: the operator before it
    std::optional<Parameters> positional = std::nullopt;  // as it opened
    std::set<std::string, std::less<>> read_only = {};    // as it opened
    // A function's body other than "{ … }" ("f() ( … )", "f() if …").
    bool body = false;
    // A loop's: the names its body may leave empty.
    bool loop = false;
    std::set<std::string> losses = {};
    std::set<std::string> rewrites = {};
  };
  void end_branch();
  void add(const std::string& name, std::optional<std::string> value = std::nullopt);
  void lose(const std::string& name);
  // Each loop around the write (in this shell) gives it a value anew.
  void rewrite(const std::string& name);
  // Nothing holds, now or from here on.
  void lose_all();
  void open(Scope scope);
  void close(bool group_only);
  // Back to what held when the scope opened; `losses_stay`: what was lost
  // inside stays lost.
  void undo_to(size_t mark, bool losses_stay);
  void assign(std::string_view word, const WordForms& pieces, bool printing, bool holds_after);
  void builtin(const std::vector<std::string>& words, size_t at);
  bool parameter_holds(std::string_view name) const;
  // Inside a function's body, or an eval's script read there.
  bool in_function() const;
  bool given_parameter_holds(std::string_view name) const;
  std::string left_of(const WordPieces& form, bool printing) const;
  bool may_be_empty_word(const std::string& word, const WordForms& pieces, bool printing,
                         bool quoted) const;
  bool parameters_may_be_empty() const;

  std::set<std::string, std::less<>> held_;
  // The value of a held variable the script spells out, where known.
  std::map<std::string, std::string, std::less<>> values_;
  // The parameters "set --" gives with words the script spells out.
  std::optional<Parameters> positional_;
  // The command before was a "set".
  bool after_set_ = false;
  // Each change in order: the name, and whether it was added (or lost).
  std::vector<std::pair<std::string, bool>> changes_;
  std::vector<Open> scopes_;
  // Names a function's body may empty whenever it is called.
  std::set<std::string, std::less<>> never_;
  // Names made read-only: a write to one fails, and the name keeps what it
  // had.
  std::set<std::string, std::less<>> read_only_;
  // Past the scopes followed, nothing holds.
  bool lost_all_ = false;
  // The line may make "[" or "[[" a function or an alias.
  bool tests_redefined_ = false;
  // The script of an eval in a function's body.
  bool in_body_ = false;
  // The shell has typeset, and declare, local and listing "-p" as bash
  // has them, which /bin/sh may not.
  bool typeset_ = false;
  bool declare_ = false;
  bool bash_ = false;
  // The script holds pieces an outer shell filled in.
  bool filled_in_ = false;
  bool function_next_ = false;
  // How far the reserved words of the command being read go.
  enum class Head { kKeywords, kFunctionName, kLoopName, kRest };
  Head head_ = Head::kKeywords;
  size_t from_ = 0;
  bool skip_close_ = false;
  std::string previous_end_;
  // What every branch of an if just closed wrote.
  std::set<std::string> pending_;
  // The variable "[ -n "$X" ]" before "||" tests.
  std::string tested_;
  // Names that may hold a blank value, which a default passes over.
  std::set<std::string, std::less<>> blank_;
  // Groups closed in the command being read.
  std::vector<Open> closed_groups_;
  // What the body of the loop closed last may leave empty, and what it
  // gives a value.
  std::set<std::string> loop_losses_;
  // The variable of the loop whose list is being read.
  std::string loop_name_;
  std::set<std::string> loop_rewrites_;
};

}  // namespace remote::danger
