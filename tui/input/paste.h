// A pasted text into the prompt editor, at the cursor, the cursor after it:
// CR LF and CR become LF, a tab a blank, and the other controls (C0 but LF,
// DEL, C1) are dropped. Line ends stay line ends; nothing is sent.
#pragma once

#include <string_view>

#include "tui/state/input.h"

namespace tui::input {

void insert_pasted(PromptInput& input, std::string_view text);

}  // namespace tui::input
