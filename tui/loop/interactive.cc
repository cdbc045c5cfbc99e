/*
 * Keeps the decision apart from the process: interactive_with judges plain values, and
 * is_interactive_terminal feeds it the real descriptors and TERM.
 */
#include "tui/loop/interactive.h"

#include <unistd.h>

#include <cstdlib>

#include "tui/term/control.h"

namespace tui {

bool interactive_with(bool input_is_terminal, bool output_is_terminal,
                      std::optional<std::string_view> term) {
  return input_is_terminal && output_is_terminal && term != "dumb";
}

bool is_interactive_terminal() {
  const char* term = std::getenv("TERM");
  // A string_view must not be built from getenv's null.
  return interactive_with(term::is_terminal(STDIN_FILENO), term::is_terminal(STDOUT_FILENO),
                          term ? std::optional<std::string_view>(term) : std::nullopt);
}

}  // namespace tui
