/*
 * Shows what the newest turn still in effect changed, either as a list of its files or as one
 * file's diff. show_changes fetches the conversation and picks the turn and its paths; choose_file
 * then decides whether the argument names a single path. A second request, for the diff, goes out
 * only after that, so a listing costs one request and a diff two. Both results are plain display
 * lines.
 */
#include "chat/changes.h"

#include "base/query_text.h"
#include "base/utf8.h"
#include "chat/conversations.h"
#include "chat/json_read.h"
#include "chat/lists.h"
#include "chat/undo.h"
#include "remote/texts/display.h"

namespace orvo::chat {
namespace {

namespace json = remote::json;

std::vector<std::string> file_list_lines(std::vector<std::string> paths) {
  std::vector<std::string> lines{"/diff <파일> 로 변경 내용을 봅니다. 변경된 파일:"};
  for (std::string& line : format_change_lines(std::move(paths))) lines.push_back(std::move(line));
  return lines;
}

// An exact match is tried first, so "a.txt" can still be chosen when "src/a.txt" ends with it too.
// An exact result points into `paths`, which must stay alive and unchanged while it is used.
const std::string* choose_file(const std::vector<std::string>& paths, std::string_view wanted) {
  for (const std::string& p : paths) {
    if (p == wanted) return &p;
  }
  const std::vector<const std::string*> ending = select_by_suffix(paths, wanted);
  return ending.size() == 1 ? ending.front() : nullptr;
}

std::vector<std::string> diff_lines(const json::Value& diff) {
  std::vector<std::string> lines;
  push_line(lines, remote::clean_display_text(json_str_field(diff, "label")));
  // The field is optional: the notice appears only for an explicit false, and a missing "exact"
  // adds nothing.
  if (json_bool_field(diff, "exact") == false) {
    push_line(lines,
              "파일 도구 기록으로 만든 내용입니다. 셸 명령으로 변경한 내용은 포함하지 않습니다.");
  }
  const std::string patch = json_str_field(diff, "patch");
  // The last piece is pushed even when empty, so an empty patch still gives one blank line.
  for (size_t start = 0;;) {
    const size_t end = patch.find('\n', start);
    push_line(lines, remote::clean_display_text(std::string_view(patch).substr(
                         start, end == std::string::npos ? std::string::npos : end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (std::string note = json_str_field(diff, "note"); !note.empty()) {
    push_line(lines, std::move(note));
  }
  if (json_bool_field(diff, "truncated").value_or(false)) push_line(lines, "앞부분만 표시합니다.");
  return lines;
}

}  // namespace

void push_line(std::vector<std::string>& lines, std::string text) {
  lines.push_back(std::move(text));
}

Result<std::vector<std::string>> show_changes(const client::Client& c, int64_t namespace_id,
                                              int64_t conversation_id,
                                              const std::shared_ptr<connect::RunnerLink>& runner,
                                              std::string_view file) {
  const json::Array active =
      active_turns(ORVO_TRY(fetch_conversation(c, namespace_id, conversation_id)));
  const json::Value* turn = nullptr;
  // Searching from the back skips newer turns that changed nothing. `turn` points into `active`,
  // so that array has to stay a named local.
  for (auto it = active.rbegin(); it != active.rend() && !turn; ++it) {
    if (json_at(*it, "/answer/changes")) turn = &*it;
  }
  if (!turn) return fail("이 대화에 변경된 파일이 없습니다");
  const json::Value* files = json_at(*turn, "/answer/changes/files");
  std::vector<std::string> paths;
  if (files && files->is_array()) paths = collect_change_files({&files->as_array()});

  const std::string_view wanted = utf8::trim(file);
  const std::string* chosen = wanted.empty() ? nullptr : choose_file(paths, wanted);
  // Moving `paths` is fine here because nothing was chosen; past this line `chosen` still points
  // into it.
  if (!chosen) return file_list_lines(std::move(paths));

  std::string path = conversation_path(namespace_id, conversation_id) + "/turns/" +
                     std::to_string(json_i64(turn->find("id")).value_or(0)) +
                     "/diff?file=" + util::percent_encode_bytes(*chosen);
  const std::string runner_id = runner ? connect::runner_id(*runner) : "";
  if (!runner_id.empty()) path += "&runner_id=" + util::percent_encode_bytes(runner_id);
  const json::Value diff = ORVO_TRY(
      client::check_status(ORVO_TRY(client::get_json(c, path, runner_key_headers(runner)))));
  return diff_lines(diff);
}

}  // namespace orvo::chat
