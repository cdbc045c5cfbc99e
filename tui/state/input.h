// The prompt editor's record: the text being typed as characters (a line
// feed separates lines), the cursor as a character position from 0 to the
// text's length, and the texts sent from the prompt during this screen's
// life, oldest first, with the entry shown while Up and Down walk them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tui {

struct PromptInput {
  std::vector<char32_t> chars;
  size_t cursor = 0;
  std::vector<std::string> history;
  bool browsing_history = false;
  size_t history_pos = 0;
};

}  // namespace tui
