// The yes/no question before `orvo update` replaces the executable.
//   confirm_update(version, skip)  yes at once when skipped or when standard
//       input or output is no terminal; otherwise the question on standard
//       output and one line read from standard input. Yes: "y", "yes", "예",
//       "ㅛ" (ASCII letters in either case, blanks around ignored), and "1"
//       where a Korean input method may be on (no WT_SESSION, no
//       TERM_PROGRAM), which the hint line above the question says.
#pragma once

#include <iosfwd>
#include <string_view>

#include "base/error.h"

namespace orvo::update {

Result<bool> confirm_update(std::string_view version, bool skip);

struct ConfirmTerminal {
  std::istream& in;
  std::ostream& out;
  bool interactive;  // standard input and output are terminals
  bool ime_hint;     // neither WT_SESSION nor TERM_PROGRAM is set
};
Result<bool> confirm_update_on(std::string_view version, bool skip, const ConfirmTerminal& term);

}  // namespace orvo::update
