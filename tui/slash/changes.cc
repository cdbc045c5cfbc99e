/*
 * Carries out the commands on a conversation's changes and generated files. Undo, redo and diff
 * first turn the screen state into either a request or a refusal text. A refusal is flashed at
 * once, while a request goes to a worker together with the event sender, so the screen thread does
 * not wait for the server. The file picker is built from the state alone.
 */
#include "tui/slash/changes.h"

#include <utility>

#include "base/utf8.h"
#include "remote/texts/display.h"
#include "tui/state/notice.h"
#include "tui/work/command_workers.h"

namespace tui {

std::variant<UndoRequest, std::string> undo_request(const TuiState& state, bool undo,
                                                    std::optional<std::string_view> argument) {
  // Checked ahead of the argument, so without a conversation even a bad argument gets this text.
  if (!state.namespace_id || !state.conversation_id) return "되돌릴 대화가 없습니다";
  // A missing argument is passed on as none and not as an empty string, so the parser can tell the
  // two apart.
  Result<std::optional<orvo::chat::UndoChoice>> choice = orvo::chat::parse_undo_choice(
      argument ? std::optional<std::string>(*argument) : std::nullopt);
  if (!choice) return choice.error().render();
  return UndoRequest{*state.namespace_id, *state.conversation_id, state.runner, *choice, undo};
}

std::variant<DiffRequest, std::string> diff_request(const TuiState& state, std::string_view file) {
  if (!state.namespace_id || !state.conversation_id) return "변경 내용을 볼 대화가 없습니다";
  // With vm set the request carries no local runner, whereas undo_request passes the runner on
  // regardless. A name of nothing but spaces is trimmed to an empty one.
  return DiffRequest{*state.namespace_id, *state.conversation_id, state.vm ? nullptr : state.runner,
                     std::string(utf8::trim(file))};
}

void undo_redo_command(TuiState& state, bool undo, std::optional<std::string_view> argument,
                       Instant now) {
  auto request = undo_request(state, undo, argument);
  if (auto* refusal = std::get_if<std::string>(&request)) {
    flash(state, std::move(*refusal), kNoticeError, now);
    return;
  }
  // The refusal has returned above, so the variant holds an UndoRequest and std::get cannot throw.
  spawn_undo_worker(state.events_tx, state.client, std::get<UndoRequest>(std::move(request)));
}

void show_changes_command(TuiState& state, std::string file, Instant now) {
  auto request = diff_request(state, file);
  if (auto* refusal = std::get_if<std::string>(&request)) {
    flash(state, std::move(*refusal), kNoticeError, now);
    return;
  }
  spawn_diff_worker(state.events_tx, state.client, std::get<DiffRequest>(std::move(request)));
}

void open_files_picker(TuiState& state, Instant now) {
  const std::vector<GeneratedFile> list = generated_files(state);
  if (list.empty()) {
    flash(state, "이 대화에서 생성한 파일이 없습니다.", kNoticePlain, now);
    return;
  }
  Picker picker;
  picker.title = "생성한 파일 다운로드 (현재 폴더로)";
  picker.kind = PickerKind::File;
  for (const GeneratedFile& f : list) {
    // The key is the decimal id, a null byte and the raw name, such as 31, null, 보고서.csv. Digits
    // and a sign hold no null, so the first one ends the id. The row shows a cleaned name, while
    // the key keeps the exact one.
    std::string key = std::to_string(f.id);
    key.push_back('\0');
    key += f.name;
    picker.rows.push_back({remote::clean_display_text(f.name),
                           f.id < 0 ? "인수인계 지도 Markdown" : std::to_string(f.size) + "바이트",
                           "", std::move(key), false});
  }
  state.overlay = std::move(picker);
}

void download_generated_file(TuiState& state, int64_t file_id, const std::string& name) {
  // Without a namespace no request can be formed, so the call ends without a notice.
  if (!state.namespace_id) return;
  spawn_download_worker(state.events_tx, state.client,
                        DownloadRequest{*state.namespace_id, file_id, name});
}

}  // namespace tui
