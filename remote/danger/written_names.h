// Whether a script may give a variable a value of its own, so that the
// variable may hold what the script makes (its parameters, say) rather than
// what it inherits.
//   WrittenNames(text, parsed, read_again)
//       reads the script once; a script read again (`read_again`: given to
//       a shell, eval or a function by a line around it) may be handed any
//       variable by that line, so every name may hold anything there
//   may_write(name)
//       false only where the name stands in the text as nothing but an
//       expansion ("$CC", "${CC}", "${#CC}") and no command writes a name
//       made as the script runs ("read \"$n\"", "printf -v \"$n\"",
//       "declare \"$n=…\""); true for any other name
#pragma once

#include <string_view>

#include "remote/shell/command.h"

namespace remote::danger {

class WrittenNames {
 public:
  WrittenNames(std::string_view text, const ParsedCommand& parsed, bool read_again);
  bool may_write(std::string_view name) const;

 private:
  std::string_view text_;
  bool any_ = false;
};

}  // namespace remote::danger
