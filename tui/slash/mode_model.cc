/*
 * Changes the runner's execution mode and the model of new messages. A mode switch is handed to a
 * worker and its result returns as an event, so the mode is not altered here, while a model choice
 * is applied and saved at once in set_model. Choosing a model by number or by id works on the list
 * that collect_model_matches filters, so a number counts usable rows only. Both pickers are placed
 * in state.overlay, the model picker before it has rows.
 */
#include "tui/slash/mode_model.h"

#include <array>
#include <utility>

#include "chat/memo.h"
#include "chat/models.h"
#include "tui/runner_facts.h"
#include "tui/slash/run.h"
#include "tui/state/notice.h"
#include "tui/work/command_workers.h"

namespace tui {
namespace {

using remote::json::Value;

constexpr std::string_view kNoRunner = "로컬 러너가 연결되어 있지 않습니다";

struct ModeRow {
  std::string_view label;
  std::string_view detail;
  remote::Mode mode;
};

// The picker shows the rows in this order and uses each mode's wire name as the row key. A mode
// without a row here could be neither picked nor marked as current.
constexpr std::array<ModeRow, 4> kModeRows{{
    {"읽기 전용", "명령을 돌리지 않습니다. 읽기 도구만", remote::Mode::ReadOnly},
    {"실행 전 승인", "명령마다 이 터미널의 승인 요청으로 묻습니다", remote::Mode::Ask},
    {"허용 목록 자동 실행", "허용 목록의 명령은 묻지 않고 돌립니다", remote::Mode::Allowlist},
    {"전체 자동 실행",
     "묻지 않고 바로 실행합니다. 서버가 침해되면 이 컴퓨터에서 원치 않는 명령이 실행될 수 "
     "있습니다.",
     remote::Mode::Auto},
}};

bool local_work(const TuiState& state) {
  return state.runner && !state.vm;
}

}  // namespace

void open_mode_picker(TuiState& state) {
  const std::optional<remote::Mode> current = runner_mode(state);
  if (!current) {
    flash(state, std::string(kNoRunner), kNoticeError);
    return;
  }
  Picker picker;
  picker.title = "실행 권한";
  picker.kind = PickerKind::Mode;
  for (const ModeRow& row : kModeRows) {
    picker.rows.push_back({std::string(row.label), std::string(row.detail), "",
                           std::string(remote::mode_wire_name(row.mode)), row.mode == *current});
  }
  // Starts the cursor on the marked row; with Allowlist current that is index 2. With no marked
  // row the picker's default selection stays.
  for (size_t i = 0; i < picker.rows.size(); ++i) {
    if (picker.rows[i].marked) {
      picker.selected = i;
      break;
    }
  }
  state.overlay = std::move(picker);
}

void set_mode(TuiState& state, remote::Mode mode) {
  const std::optional<remote::Mode> current = runner_mode(state);
  if (!current) {
    flash(state, std::string(kNoRunner), kNoticeError);
    return;
  }
  if (*current == mode) return;
  // The warning about the auto mode comes with the switch's outcome
  // (ModeChanged), so that it never claims a switch that did not happen.
  spawn_mode_worker(state.events_tx, state.client, state.runner, mode);
}

bool model_usable_here(const Value& model, bool runner, bool vm) {
  // The restriction holds only for a runner outside the virtual environment. A tier that is
  // missing, not a string or spelled "Commercial" does not restrict the model, and local_ok must
  // be the JSON boolean true, not the string "true".
  if (!runner || vm) return true;
  const Value* tier = model.find("tier");
  if (!tier || !tier->is_string() || tier->as_string() != "commercial") return true;
  const Value* ok = model.find("local_ok");
  return ok && ok->is_bool() && ok->as_bool();
}

std::vector<Value> collect_model_matches(const TuiState& state) {
  std::vector<Value> rows;
  // The order of state.models is kept because "/model n" counts positions in this result. The same
  // number can name another model after /vm or /here.
  for (const Value& model : state.models)
    if (model_usable_here(model, state.runner != nullptr, state.vm)) rows.push_back(model);
  return rows;
}

void open_model_picker(TuiState& state) {
  Picker picker;
  picker.title = "모델 선택";
  picker.kind = PickerKind::Model;
  picker.loading = true;
  state.overlay = std::move(picker);
  spawn_model_policy_worker(state.events_tx, state.client, !local_work(state));
}

void choose_model_by_name(TuiState& state, std::string_view argument) {
  const std::vector<Value> usable = collect_model_matches(state);
  std::optional<std::string> choice;
  // Numbers start at 1. One beyond the list leaves choice empty and falls through to the id
  // search, so with two usable models "/model 3" still finds a model whose id is "3".
  if (const std::optional<uint64_t> n = parse_count(argument); n && *n >= 1 && *n <= usable.size())
    choice = orvo::chat::model_id(usable[*n - 1]);
  if (!choice) {
    for (const Value& model : usable) {
      const Value* id = model.find("id");
      if (id && id->is_string() && id->as_string() == argument) {
        choice = id->as_string();
        break;
      }
    }
  }
  if (choice) {
    set_model(state, std::move(choice));
    return;
  }
  bool any_local_ok = false;
  // The presence of the key is enough here, whatever its value.
  for (const Value& model : usable) any_local_ok = any_local_ok || model.find("local_ok");
  if (!local_work(state) || any_local_ok) {
    flash(state, "그런 모델이 없습니다. /model 로 목록을 확인하십시오", kNoticeError);
  } else {
    flash(state, "그런 모델이 없습니다(로컬 환경에서는 상용 모델을 쓸 수 없습니다)", kNoticeError);
  }
}

void set_model(TuiState& state, std::optional<std::string> model) {
  // An empty id is reset first, so that the state, the saved memo and the notice all agree that
  // there is no model.
  if (model && model->empty()) model.reset();
  state.model = model;
  state.memo.model = model;
  orvo::chat::save_memo(state.memo);
  const std::string name = model ? orvo::chat::model_display_name(state.models, *model)
                                 : std::string("사용 가능한 모델 없음");
  flash(state, "모델: " + name, kNoticeSuccess);
}

}  // namespace tui
