/*
 * Answers the chat's commands for scheduled runs and artifacts with lines of text ready to print.
 * Each command first fetches the current list from the server, because the number a user types is
 * a position in that list; it then either acts on the chosen item or prints the list. Wrong
 * numbers and refused schedule actions come back as ordinary lines, while a failed fetch or
 * download is returned as an error.
 */
#include "chat/schedules.h"

#include "chat/conversations.h"
#include "chat/downloads.h"
#include "chat/json_read.h"
#include "chat/words.h"
#include "client/download.h"
#include "remote/texts/display.h"

namespace orvo::chat {
namespace {

namespace json = remote::json;

// Limits only the printed list: a number above 30 still downloads its artifact, since the lookup
// uses all the fetched items.
constexpr size_t kArtifactLines = 30;

Result<json::Array> fetch_items(const client::Client& c, const std::string& path) {
  const json::Value answer = ORVO_TRY(client::check_status(ORVO_TRY(client::get_json(c, path))));
  return json_array_field(answer, "items");
}

// The listed item a typed number names, or none.
const json::Value* numbered(const json::Array& items, std::string_view word) {
  const std::optional<uint64_t> n = parse_count(word);
  // Numbers start at 1 as in the printed list, so "3" gives items[2]. The check for 0 also keeps
  // the subtraction below from wrapping around. The pointer returned points into items, which must
  // outlive it.
  if (!n || *n == 0 || *n > items.size()) return nullptr;
  return &items[*n - 1];
}

int64_t item_id(const json::Value& item) {
  return json_i64(item.find("id")).value_or(0);
}

// The first field that decides wins: the schedule's own state, then the outcome, then the state of
// the turn. An outcome of "failed" with a turn state of "done" therefore reads as failed. If none
// of them matches, the run is shown as waiting.
std::string last_run_word(const json::Value& last) {
  const std::string state = json_str_field(last, "state");
  if (state == "skipped") return "건너뜀";
  if (state == "refused") return "실행 불가";
  if (state == "missed") return "누락";
  const std::string outcome = json_str_field(last, "outcome");
  if (outcome == "done") return "완료";
  if (outcome == "failed") return "실패";
  if (outcome == "cancelled") return "취소됨";
  const std::string turn = json_str_field(last, "turn_state");
  if (turn == "done" || turn == "completed") return "완료";
  if (turn == "failed") return "실패";
  if (turn == "running") return "진행 중";
  return "대기";
}

// Maps the English and Korean words to the last part of the request path. Any other word gives
// none, and the caller then shows the list.
std::optional<std::string> schedule_action(std::string_view word) {
  if (word == "run" || word == "실행") return "run";
  if (word == "pause" || word == "비활성화") return "pause";
  if (word == "resume" || word == "활성화") return "resume";
  return std::nullopt;
}

Result<std::vector<std::string>> schedule_action_lines(const client::Client& c,
                                                       int64_t namespace_id,
                                                       const json::Array& items,
                                                       const std::string& action,
                                                       const std::vector<std::string>& words) {
  // words[0] is the action and words[1] the number. A missing number gets the same reply as one
  // that is not in the list.
  const json::Value* item = words.size() > 1 ? numbered(items, words[1]) : nullptr;
  if (!item) return std::vector<std::string>{"그 번호의 예약 실행이 없습니다."};
  const std::string path =
      namespace_path(namespace_id) + "/schedules/" + std::to_string(item_id(*item)) + "/" + action;
  const client::ServerReply reply =
      ORVO_TRY(client::post_json(c, path, json::Value(json::Object())));
  // The status is examined here and not by check_status, so that a refusal becomes a line with the
  // server's reason. A request that fails altogether is still returned as an error.
  if (reply.status < 200 || reply.status > 299) {
    std::string error = json_str_field(reply.json, "error");
    if (error.empty()) error = "서버 오류";
    return std::vector<std::string>{"처리하지 못했습니다: " + error};
  }
  if (action == "pause") return std::vector<std::string>{"비활성화했습니다."};
  if (action == "resume") return std::vector<std::string>{"활성화했습니다."};
  const json::Value* conv = reply.json.find("conversation_id");
  // The conversation number is shown only when the server sent an unsigned one; otherwise the
  // plain line below is used.
  if (conv && conv->kind() == json::Kind::Unsigned) {
    return std::vector<std::string>{"예약 실행을 시작했습니다. 결과 대화 번호 " +
                                    std::to_string(conv->as_unsigned()) + "(/sessions 에서 열기)"};
  }
  return std::vector<std::string>{"예약 실행을 시작했습니다."};
}

std::string artifact_kind_word(std::string_view kind) {
  if (kind == "bundle") return "파일 묶음";
  if (kind == "view") return "관계 보기";
  return "파일";
}

// A missing or non-unsigned "latest" counts as 0 and is shown as v0.
uint64_t latest_of(const json::Value& item) {
  const json::Value* v = item.find("latest");
  return v && v->kind() == json::Kind::Unsigned ? v->as_unsigned() : 0;
}

// Takes two requests: the artifact's detail gives the id of the first version in its list, and
// that version id, not the artifact's own, names the export to download.
Result<std::vector<std::string>> download_artifact(const client::Client& c, int64_t namespace_id,
                                                   const json::Value& item) {
  const std::string base = namespace_path(namespace_id);
  const json::Value detail = ORVO_TRY(client::check_status(
      ORVO_TRY(client::get_json(c, base + "/artifacts/" + std::to_string(item_id(item))))));
  // Refers into detail, which therefore has to stay alive while versions is used.
  const json::Array& versions = json_array_field(detail, "versions");
  const std::optional<int64_t> version =
      versions.empty() ? std::nullopt : json_i64(versions.front().find("id"));
  if (!version) return std::vector<std::string>{"아티팩트 버전이 없습니다."};
  const std::string bytes =
      ORVO_TRY(client::download_bytes(c, base + "/exports/artifact/" + std::to_string(*version)));
  const Saved saved = ORVO_TRY(save_download(artifact_file_name(item), bytes));
  return std::vector<std::string>{saved_line(saved)};
}

}  // namespace

std::string schedule_line(size_t number, const json::Value& item) {
  const std::string state = json_str_field(item, "state");
  std::string line = "  " + std::to_string(number) + ") " +
                     remote::clean_display_text(json_str_field(item, "name")) + " · " +
                     json_str_field(item, "label");
  // The next time is shown only for an active schedule, and the last run only when "last" is an
  // object.
  if (state == "active") line += " · 다음 " + json_str_field(item, "next_label");
  if (const json::Value* last = item.find("last"); last && last->is_object()) {
    line += " · 최근 " + json_str_field(*last, "due_label") + " " + last_run_word(*last);
  }
  line += " · ";
  // Any state other than "active" and "paused" is shown as completed.
  line += state == "active" ? "활성" : state == "paused" ? "비활성" : "완료";
  return line;
}

std::string artifact_file_name(const json::Value& item) {
  const std::string kind = json_str_field(item, "kind");
  // A plain file keeps its own name; the other two kinds get one made from title and version. A
  // view titled "a/b" with latest 3 becomes "a_b-v3.csv".
  if (kind != "bundle" && kind != "view") return json_str_field(item, "name");
  std::string title = json_str_field(item, "title");
  // Separators are replaced so that the title cannot split into folders. Going byte by byte is
  // fine for Korean titles, because in UTF-8 no byte of a multi-byte character equals an ASCII
  // one.
  for (char& ch : title) {
    if (ch == '/' || ch == '\\') ch = '_';
  }
  return title + "-v" + std::to_string(latest_of(item)) + (kind == "bundle" ? ".zip" : ".csv");
}

Result<std::vector<std::string>> run_schedule_command(const client::Client& c, int64_t namespace_id,
                                                      const std::vector<std::string>& words) {
  const json::Array items = ORVO_TRY(fetch_items(c, namespace_path(namespace_id) + "/schedules"));
  if (!words.empty()) {
    // Only a known action word leaves the listing path; any other first word is ignored and the
    // list is printed.
    if (std::optional<std::string> action = schedule_action(words[0])) {
      return schedule_action_lines(c, namespace_id, items, *action, words);
    }
  }
  if (items.empty()) {
    return std::vector<std::string>{
        "등록된 예약 실행이 없습니다. 웹 화면이나 글(\"평일 9시에 … 예약해줘\")로 등록합니다."};
  }
  std::vector<std::string> lines{"예약 실행 " + std::to_string(items.size()) +
                                 "개(/schedule run 번호: 지금 실행, pause·resume 번호: "
                                 "비활성화·활성화)"};
  for (size_t i = 0; i < items.size(); ++i) lines.push_back(schedule_line(i + 1, items[i]));
  return lines;
}

Result<std::vector<std::string>> run_artifacts_command(const client::Client& c,
                                                       int64_t namespace_id,
                                                       const std::optional<std::string>& word) {
  const json::Array items =
      ORVO_TRY(fetch_items(c, namespace_path(namespace_id) + "/artifacts?scope=mine"));
  // A number that is not in the list gets a message, while a word that is no number at all falls
  // through to the list.
  if (word && parse_count(*word)) {
    const json::Value* item = numbered(items, *word);
    if (!item) return std::vector<std::string>{"그 번호의 아티팩트가 없습니다."};
    return download_artifact(c, namespace_id, *item);
  }
  if (items.empty()) return std::vector<std::string>{"저장된 아티팩트가 없습니다."};
  // The heading gives the full count even when fewer lines follow: with 45 artifacts it says 45
  // and lists 30.
  std::vector<std::string> lines{"아티팩트 " + std::to_string(items.size()) +
                                 "개(다운로드: /artifacts 번호)"};
  for (size_t i = 0; i < items.size() && i < kArtifactLines; ++i) {
    const json::Value& item = items[i];
    std::string line = "  " + std::to_string(i + 1) + ") " +
                       remote::clean_display_text(json_str_field(item, "title")) + " · " +
                       artifact_kind_word(json_str_field(item, "kind")) + " · v" +
                       std::to_string(latest_of(item));
    if (json_str_field(item, "share") == "project") line += " · 프로젝트 공유";
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace orvo::chat
