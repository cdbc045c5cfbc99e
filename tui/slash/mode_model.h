// The execution mode of the local runner and the model of new messages, as
// the screen changes them (pickers, "/mode", "/model", Shift+Tab).
//   open_mode_picker: the picker "실행 권한" with the four modes, the
//     runner's current one marked and selected.
//   set_mode: asks the runner and the server to switch on a worker (the
//     outcome arrives as ModeChanged); the current mode asks nothing.
//   model_usable_here: a commercial model is usable for local work only
//     with "local_ok": true; every other model, and every model in the
//     server's virtual environment or without a runner, is usable.
//   collect_model_matches: the usable rows of the model list, in order.
//   open_model_picker: the loading picker "모델 선택"; the model list worker
//     fills it.
//   choose_model_by_name: usable model number n, else the usable model whose
//     id is exactly the argument; none gives the notice that no such model
//     exists (for local work with no local_ok row, that commercial models
//     cannot be used here).
//   set_model: the model of new messages and the memo's, saved, with the
//     notice "모델: {name}" (an empty id counts as none).
// Without a runner both mode operations say "로컬 러너가 연결되어 있지
// 않습니다".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "remote/wire/mode.h"
#include "tui/state/tui_state.h"

namespace tui {

void open_mode_picker(TuiState& state);
void set_mode(TuiState& state, remote::Mode mode);

bool model_usable_here(const remote::json::Value& model, bool runner, bool vm);
std::vector<remote::json::Value> collect_model_matches(const TuiState& state);
void open_model_picker(TuiState& state);
void choose_model_by_name(TuiState& state, std::string_view argument);
void set_model(TuiState& state, std::optional<std::string> model);

}  // namespace tui
