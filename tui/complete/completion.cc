/*
 * Keeps the folder's commands and skills in the TUI state and builds the rows offered for a typed
 * slash word. refresh_skills does the loading and stores the list with its folder and time.
 * slash_completions only reads the state, so it offers what the last refresh left there.
 */
#include "tui/complete/completion.h"

#include <algorithm>
#include <chrono>

#include "base/utf8.h"
#include "tui/complete/caseless.h"
#include "tui/input/input.h"
#include "tui/runner_facts.h"
#include "tui/slash/table.h"

namespace tui {

namespace {

// The list is read again once more than two whole seconds have passed.
bool due(const TuiState& state, Instant now) {
  if (!state.skills_read_at) return true;
  // A clock value at or before the last read is never due.
  if (now <= *state.skills_read_at) return false;
  // The cast drops the fraction: 2999 ms counts as 2 and waits, 3000 ms counts as 3 and is due.
  return std::chrono::duration_cast<std::chrono::seconds>(now - *state.skills_read_at).count() > 2;
}

std::string entry_description(const orvo::skills::DotEntry& e) {
  std::string d = !e.description.empty() ? e.description
                  : e.is_skill           ? "저장소 스킬"
                                         : "저장소 명령";
  if (!e.argument_hint.empty()) d += " · " + e.argument_hint;
  return d;
}

}  // namespace

void refresh_skills(TuiState& state, Instant now) {
  const std::optional<std::string> folder = runner_folder(state);
  if (!due(state, now)) {
    // Having no folder is a change only if the stored list came from one.
    const bool changed = folder ? folder != state.skills_folder : state.skills_folder.has_value();
    if (!changed) return;
  }
  state.skills =
      folder ? orvo::skills::load_dot_folders(*folder) : std::vector<orvo::skills::DotEntry>{};
  state.skills_folder = folder;
  state.skills_read_at = now;
}

std::vector<CompletionRow> slash_completions(const TuiState& state) {
  std::vector<CompletionRow> rows;
  const std::string typed_text = input::text(state.input);
  if (!typed_text.starts_with('/') || has_blank(typed_text) || !state.cards.empty()) return rows;
  // The table's names are compared unfolded, so a capital letter in one could never be matched.
  const std::string typed = fold_case(typed_text);

  for (const SlashCommand& c : kSlashCommands)
    if (c.name.starts_with(typed)) rows.push_back({std::string(c.name), std::string(c.help), {}});
  for (const orvo::skills::DotEntry& e : state.skills) {
    std::string name = "/" + e.name;
    if (fold_case(name).starts_with(typed))
      rows.push_back({std::move(name), entry_description(e), e});
  }
  return rows;
}

bool completion_names_contain(const std::vector<CompletionRow>& rows, std::string_view text) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const CompletionRow& r) { return r.name == text; });
}

bool has_blank(std::string_view text) {
  // utf8::next moves i past the character it returns.
  for (size_t i = 0; i < text.size();)
    if (utf8::is_white_space(utf8::next(text, i))) return true;
  return false;
}

}  // namespace tui
