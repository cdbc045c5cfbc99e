// Where each command of a sh script runs, as the reader meets its words:
// the scopes around it (CommandPlace, remote/shell/command.h) and the
// operator before it.
//   script(same_shell)  the script is read inside a command of another
//                       (a substitution's, a shell's, eval's), which is
//                       a scope of its own around all of its commands
//   word(word, plain)   each word of a command as the reader ends it;
//                       `plain`: it is its own text (no quote or
//                       expansion). The reserved words a command begins
//                       with open and close scopes: if, while, until,
//                       for, select, case, "{" and a function's body; each
//                       branch of an if (at elif and else) and each item
//                       of a case (at its pattern's ')') is a scope of its
//                       own
//   parenthesis(open, function)
//                       a '(' or ')' between commands; `function`: the
//                       "()" after a function's name
//   place()             where the command being read runs
//   command(end, words) it is read; `end`: the operator after it;
//                       `words`: it held words (one without any that
//                       follows a subshell's ')' ends the subshell)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/command.h"

namespace remote::danger {

class CommandFlow {
 public:
  void script(bool same_shell);
  void word(const std::string& word, bool plain);
  void parenthesis(bool open, bool function);
  CommandPlace place() const;
  void command(std::string_view end, bool words);

 private:
  using Kind = CommandPlace::Kind;
  void open(Kind kind, bool is_case = false);
  void close();
  // The scope of the branch or item now open gives way to the next one.
  void next_branch();

  std::vector<CommandPlace::Scope> scopes_;
  // Beside each: it is a case's.
  std::vector<bool> cases_;
  // Scopes past the most followed, which their ends close first.
  size_t ignored_ = 0;
  // How many scopes at the bottom stay open (the script's own).
  size_t root_ = 0;
  std::string previous_end_;
  enum class Head { kKeywords, kFunctionName, kRest };
  Head head_ = Head::kKeywords;
  bool function_next_ = false;
  bool skip_close_ = false;
  // A subshell's ')' was the last thing read.
  bool closed_ = false;
};

}  // namespace remote::danger
