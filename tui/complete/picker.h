// The pickers: which rows match the filter typed since a picker opened, what
// the picker keys do, and what choosing a row asks for.
//   picker_matches: the rows whose label or detail holds the filter, without
//     regard to case (every row for an empty filter), in row order; a project
//     picker adds the entry that creates a project named by the filter
//     (trimmed) when no row's label is exactly that name.
//   handle_picker_key: Backspace, Enter, Esc, Up, Down, PageUp, PageDown and
//     typed characters on the picker the caller took out of the overlay; it
//     goes back into the overlay unless the key closed it or chose a row,
//     whose effect is returned.
//   choose_picker_row: a conversation by id, a project by id or the new name,
//     a model (an empty key is the server's default), an execution mode, or a
//     generated file ("{id}\0{name}"); a key that names none of them asks for
//     nothing.
//   project_row_less: the order of project rows: the personal group
//     ("개인"), all members ("전체"), other groups, no group; the default
//     project first within a group; then by label, byte by byte.
#pragma once

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

#include "tui/keys/effect.h"
#include "tui/state/picker.h"
#include "tui/state/project_row.h"
#include "tui/state/tui_state.h"
#include "tui/term/event.h"

namespace tui {

struct CreateEntry {
  bool operator==(const CreateEntry&) const = default;
};
using PickerMatch = std::variant<size_t, CreateEntry>;  // a row index, or the create entry

std::vector<PickerMatch> picker_matches(const Picker& picker);
KeyEffects handle_picker_key(TuiState& state, Picker picker, const term::KeyEvent& key);
std::optional<KeyEffect> choose_picker_row(const Picker& picker, const PickerMatch& match);
bool project_row_less(const ProjectRow& a, const ProjectRow& b);

}  // namespace tui
