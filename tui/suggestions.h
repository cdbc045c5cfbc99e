// Two small texts of the prompt and the commands.
//   follow_up_suggestions: what Tab and Alt+1..9 put into the input: the
//     follow-ups of the newest finished turn that has any (bold marks
//     removed); the start screen's sample requests while the transcript is
//     empty and no conversation is open; nothing otherwise.
//   work_environment_line: where commands run: the server's virtual
//     environment, or "로컬({host} · {folder}) · 실행 권한 {mode}" with a note
//     when the runner's connection has ended.
#pragma once

#include <string>
#include <vector>

#include "tui/state/tui_state.h"

namespace tui {

std::vector<std::string> follow_up_suggestions(const TuiState& state);
std::string work_environment_line(const TuiState& state);

}  // namespace tui
