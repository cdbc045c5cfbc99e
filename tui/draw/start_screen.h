// The transcript area before the conversation has anything to show: the
// title with the account and server, the project with its information rows
// (knowledge base, where the work runs, the execution mode, the model):
// plain lines below 64 columns, in a box from 64 on, left out when the side
// panel already shows them (`without_info`); then, as room allows, three
// sample requests and this folder's most recent conversations (five when
// the area has 30 rows or more, else three). A box that does not fit whole
// is left out with everything below it. Changes nothing in the state.
#pragma once

#include "tui/state/tui_state.h"
#include "tui/term/buffer.h"

namespace tui::draw {

void start_screen(term::Buffer& buf, const TuiState& state, const term::Rect& area,
                  bool without_info);

}  // namespace tui::draw
