// What the agent changed or produced in the open conversation, as the slash
// commands reach it: undo and redo of the last request, its changes, and
// the files the conversation generated.
//   undo_redo_command: needs a project and an open conversation ("되돌릴
//     대화가 없습니다"); the argument, when given, is exactly "keep" or
//     "overwrite" ("keep 또는 overwrite 만 붙일 수 있습니다"); then the undo
//     or redo runs on a worker with the runner when there is one.
//   show_changes_command: needs a project and an open conversation ("변경
//     내용을 볼 대화가 없습니다"); the changes of every file (an empty file
//     text) or of one, with the runner only for local work.
//   open_files_picker: the picker "생성한 파일 다운로드 (현재 폴더로)", one
//     row per generated file, or the notice "이 대화에서 생성한 파일이
//     없습니다." when there is none.
//   download_generated_file: with a project open, the download of a file
//     into the work folder on a worker.
//   undo_request, diff_request: what the two commands would start, or the
//     text of their refusal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tui/files/generated.h"
#include "tui/state/instant.h"
#include "tui/state/tui_state.h"
#include "tui/work/command_workers.h"

namespace tui {

std::variant<UndoRequest, std::string> undo_request(const TuiState& state, bool undo,
                                                    std::optional<std::string_view> argument);
std::variant<DiffRequest, std::string> diff_request(const TuiState& state, std::string_view file);

void undo_redo_command(TuiState& state, bool undo, std::optional<std::string_view> argument,
                       Instant now = Clock::now());
void show_changes_command(TuiState& state, std::string file, Instant now = Clock::now());
void open_files_picker(TuiState& state, Instant now = Clock::now());
void download_generated_file(TuiState& state, int64_t file_id, const std::string& name);

}  // namespace tui
