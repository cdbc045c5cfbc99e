/*
 * Derives two texts from the state without changing it. The offers for the input come from the
 * transcript, read newest first; the line naming where commands run comes from the runner's facts,
 * unless the vm flag or a missing mode puts the virtual environment in its place.
 */
#include "tui/suggestions.h"

#include "chat/list_texts.h"
#include "remote/texts/display.h"
#include "runner/connect/link.h"
#include "runner/exec/state.h"
#include "tui/draw/example_prompts.h"
#include "tui/runner_facts.h"

namespace tui {

std::vector<std::string> follow_up_suggestions(const TuiState& state) {
  if (state.transcript.empty()) {
    if (state.conversation_id) return {};
    const auto prompts = draw::example_prompts(state);
    return {prompts.begin(), prompts.end()};
  }
  for (auto it = state.transcript.rbegin(); it != state.transcript.rend(); ++it) {
    const TurnEntry* turn = std::get_if<TurnEntry>(&*it);
    if (!turn || is_live_state(turn->state)) continue;
    const remote::json::Value* list = turn->answer->find("follow_ups");
    // An empty array ends the search too, so a newer finished turn can withdraw older offers; a
    // missing or non-array value lets it go on to older turns.
    if (list && list->is_array()) return orvo::chat::collect_plain_texts(list->as_array());
  }
  return {};
}

std::string work_environment_line(const TuiState& state) {
  const std::optional<remote::Mode> mode = state.vm ? std::nullopt : runner_mode(state);
  if (!mode) return "서버 내 가상 실행 환경(격리된 Linux, 네트워크 차단, 원본 읽기 전용)";
  const remote::wire::RunnerInfo& info = state.runner->state->info;
  // Cut down to the last part of the path: "/home/kim/app/" gives "app", while "/" ends up empty
  // and is shown as "folder".
  std::string_view folder = info.folder;
  while (folder.ends_with('/')) folder.remove_suffix(1);
  if (const size_t slash = folder.rfind('/'); slash != std::string_view::npos)
    folder.remove_prefix(slash + 1);
  std::string line = "로컬(" + remote::clean_display_text(info.host) + " · " +
                     remote::clean_display_text(folder.empty() ? "folder" : folder) +
                     ") · 실행 권한 " + std::string(remote::mode_korean_name(*mode));
  if (state.runner_lost)
    line +=
        " · 끊김: 서버 내 가상 실행 환경으로 바꾸지 않고 멈춥니다. 폴더에서 orvo 를 다시 띄우거나 "
        "/vm 으로 바꿉니다";
  return line;
}

}  // namespace tui
