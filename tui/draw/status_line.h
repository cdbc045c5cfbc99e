// The last row of the full screen: where the work runs, the project, the
// folder, the execution mode, the goal, the context left, a new version,
// the model and the account, and one key hint at the right end. A
// transient notice replaces the whole row while it lasts.
//
// When the row is too narrow the pieces go in a fixed order, one level at a
// time: first the folder is shortened around a middle "…" (or left out when
// less than 9 columns are left for it), then the model and the account go,
// then the folder, then the context and the key hint, and last the project,
// the goal and the version badge; the lost-connection warning, the place
// and the mode always stay, cut at the last column if need be.
//
//   location_label: "가상 실행 환경" without a local runner or in the
//     virtual environment; else "로컬" ("로컬(끊김)" once the runner
//     stopped, then cut off) with the work folder, home shown as "~".
//   cut_line: spans kept whole while they fit; the first that does not is
//     cut to the columns left, ending in "…"; the rest are dropped.
//   left_right_line: the right spans end in the last column with at least
//     two blanks before them, or are left out when they do not fit.
//   mode_label: remote::mode_korean_name.
//   strip_scheme: the server address without its leading "https://"
//     (repeated ones too), then without "http://" the same way.
#pragma once

#include <string>
#include <vector>

#include "tui/state/tui_state.h"
#include "tui/term/buffer.h"
#include "tui/term/text.h"

namespace tui::draw {

struct Location {
  std::string label;
  std::string folder;  // empty in the virtual environment
  bool cut_off = false;
};

Location location_label(const TuiState& state);
std::string strip_scheme(std::string server);
term::Line cut_line(std::vector<term::Span> spans, size_t width);
term::Line left_right_line(std::vector<term::Span> left, std::vector<term::Span> right,
                           size_t width);

// The status row for a width, and the row drawn into the area.
term::Line status_line_of(const TuiState& state, size_t width);
void status_line(term::Buffer& buf, const TuiState& state, const term::Rect& area);

}  // namespace tui::draw
