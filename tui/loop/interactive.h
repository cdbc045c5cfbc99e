// Whether the conversation may take the whole screen: standard input and
// standard output are terminals and TERM is not exactly "dumb" (an unset
// TERM is not "dumb").
#pragma once

#include <optional>
#include <string_view>

namespace tui {

bool is_interactive_terminal();
bool interactive_with(bool input_is_terminal, bool output_is_terminal,
                      std::optional<std::string_view> term);

}  // namespace tui
