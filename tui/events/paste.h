// Where a paste goes: the typed answer of the card that waits, the filter
// of an open picker, or the prompt editor. A paste never sends anything;
// its line ends never act as Enter.
//   No overlay: a drawn card in typed-text mode takes it; otherwise a
//     waiting card lets go of its half-made choice and the text goes into
//     the prompt editor.
//   Picker: the text, each CR and LF as a blank, joins the filter and the
//     first row is selected.
//   Picker, help or consent: a waiting card lets go of its choice; help and
//     consent drop the text.
#pragma once

#include <string_view>

#include "tui/state/tui_state.h"

namespace tui {

void on_paste(TuiState& state, std::string_view text, Instant now = Clock::now());

}  // namespace tui
