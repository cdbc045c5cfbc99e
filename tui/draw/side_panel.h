// The panel right of the transcript on a wide window (the frame decides
// when): a "│" separator in the column 41 from the right edge, one blank
// column, then 39 columns of text: the project (bold; "프로젝트 선택 필요"
// without one) and its knowledge summary, where the work runs (the place
// and the folder) with the execution mode, the sources the answers relied
// on (newest first, each once, six shown by their last path part, then "…
// 외 {n}개"), and the first five generated files with a download hint.
// Every text row holds at most 38 columns after one blank; the panel shows
// its first `height` lines and does not scroll.
//   side_panel_lines: the panel's text lines, all of them.
#pragma once

#include <vector>

#include "tui/state/tui_state.h"
#include "tui/term/buffer.h"
#include "tui/term/text.h"

namespace tui::draw {

std::vector<term::Line> side_panel_lines(const TuiState& state);
// Draws into rows y to y + height - 1 of the window [x, x + width).
void side_panel(term::Buffer& buf, const TuiState& state, uint16_t x, uint16_t y, uint16_t width,
                uint16_t height);

}  // namespace tui::draw
