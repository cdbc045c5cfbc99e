// The completion list under the prompt while a slash command is typed, and
// the folder's commands and skills it offers.
//   refresh_skills: reads the commands and skills of the runner's work
//     folder again when the list was never read, when 3 s or more have
//     passed since the last read, or when the folder changed (without a
//     folder the list becomes empty).
//   slash_completions: for an input that begins with "/", holds no white
//     space, and while no card waits: the command table's rows whose name
//     begins with the typed word, then the folder's commands and skills
//     whose "/name" does, compared without regard to case.
//   completion_names_contain: whether a text equals the name of a row.
//   has_blank: whether a text holds any Unicode white space.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/skills/skills.h"
#include "tui/state/instant.h"
#include "tui/state/tui_state.h"

namespace tui {

struct CompletionRow {
  std::string name;  // the word to run, beginning with "/"
  std::string description;
  std::optional<orvo::skills::DotEntry> entry;  // none for a row of the command table
};

void refresh_skills(TuiState& state, Instant now);
std::vector<CompletionRow> slash_completions(const TuiState& state);
bool completion_names_contain(const std::vector<CompletionRow>& rows, std::string_view text);
bool has_blank(std::string_view text);

}  // namespace tui
