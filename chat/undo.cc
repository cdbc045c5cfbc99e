/*
 * Takes back the last request of a conversation, cancels such an undo, and words the outcome for
 * the user. Undo picks its target, cancels busy turns until none is left, then posts the revert;
 * redo posts straight away. Both build their body with revert_body and pass the reply through
 * revert_reply, which turns a refusal into an error listing the files concerned. A success goes to
 * revert_report or restore_report. No state is kept between calls.
 */
#include "chat/undo.h"

#include <thread>

#include "base/utf8.h"
#include "chat/conversations.h"
#include "chat/json_read.h"
#include "chat/lists.h"

namespace orvo::chat {
namespace {

namespace json = remote::json;

// Limits how many names list_with_count prints; the rest are only counted.
constexpr size_t kListedEntries = 10;

// Gives one display text per entry. An entry may be a plain path or an object with "file" and
// "why", shown as "f (잠김)". A missing member gives an empty list.
std::vector<std::string> entries_of(const json::Value& object, std::string_view member) {
  return collect_change_details({&json_array_field(object, member)});
}

// A missing member or one that is not an unsigned number counts as 0, so callers cannot tell these
// from a real 0.
uint64_t unsigned_field(const json::Value& v, std::string_view name) {
  const json::Value* m = v.find(name);
  return m && m->kind() == json::Kind::Unsigned ? m->as_unsigned() : 0;
}

// runner_id is present in every body: it is null both without a runner and while the linked one
// has no id yet. This differs from create_turn, which sends an empty string in the second case.
json::Value revert_body(const std::shared_ptr<connect::RunnerLink>& runner,
                        std::optional<UndoChoice> choice) {
  json::Object body;
  std::string id = runner ? connect::runner_id(*runner) : "";
  body.put("runner_id", id.empty() ? json::Value() : json::Value(std::move(id)));
  if (choice) body.put("choice", *choice == UndoChoice::Keep ? "keep" : "overwrite");
  return body;
}

// The reply of an undo or redo request: a refusal or another error status
// becomes the error; a success gives its body.
Result<json::Value> revert_reply(client::ServerReply reply, std::string_view command) {
  // The refusal must be looked for first: check_status takes the reply over by move and would
  // report the 409 without the file lists.
  if (std::optional<Error> refused = undo_check_error(reply, command)) return fail(*refused);
  return client::check_status(std::move(reply));
}

}  // namespace

client::Headers runner_key_headers(connect::RunnerLink& runner) {
  client::Headers h;
  std::string key = connect::runner_key(runner);
  if (!key.empty()) h.emplace_back(std::string(connect::kRunnerKeyHeader), std::move(key));
  return h;
}

client::Headers runner_key_headers(const std::shared_ptr<connect::RunnerLink>& runner) {
  return runner ? runner_key_headers(*runner) : client::Headers();
}

// A missing word is a success holding no choice, while an empty word is an error. The match is
// case-sensitive, so "Keep" is refused.
Result<std::optional<UndoChoice>> parse_undo_choice(const std::optional<std::string>& word) {
  if (!word) return std::optional<UndoChoice>();
  if (*word == "keep") return std::optional<UndoChoice>(UndoChoice::Keep);
  if (*word == "overwrite") return std::optional<UndoChoice>(UndoChoice::Overwrite);
  return fail("keep 또는 overwrite 만 붙일 수 있습니다");
}

// count may be larger than the list when only part of the names is known: 25 with three entries
// prints the three and " 외 22개". With 12 of 12 entries, ten are printed and " 외 2개" follows.
std::string list_with_count(std::string_view label, uint64_t count,
                            const std::vector<std::string>& entries) {
  std::string out = std::string(label) + " " + std::to_string(count) + "개: ";
  const size_t shown = std::min(entries.size(), kListedEntries);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ", ";
    out += entries[i];
  }
  // The comparison also keeps the unsigned subtraction from wrapping when count is smaller than
  // the number shown.
  if (count > shown) out += " 외 " + std::to_string(count - shown) + "개";
  return out;
}

std::string undo_check_report(const json::Value& check, std::string_view command) {
  std::string out = "확인이 필요한 파일이 있어 실행하지 않았습니다.";
  const std::vector<std::string> conflicts = entries_of(check, "conflicts");
  const std::vector<std::string> lost = entries_of(check, "lost");
  const std::vector<std::string> locked = entries_of(check, "locked");
  if (!conflicts.empty()) {
    out += "\n" + list_with_count("직접 수정한 파일", conflicts.size(), conflicts);
  }
  if (!lost.empty()) {
    // The server may list only some of the lost files. Three entries with lost_total 25 give 25;
    // without lost_total the field reads 0 and the list length 3 is used.
    const uint64_t total = std::max<uint64_t>(unsigned_field(check, "lost_total"), lost.size());
    out += "\n" + list_with_count("되돌릴 수 없는 파일", total, lost);
  }
  if (!locked.empty()) {
    out += "\n" + list_with_count("다른 프로그램에서 사용 중인 파일", locked.size(), locked);
  }
  const std::string word(command);
  // Overwriting only makes sense for files changed by hand. With only lost or locked files, "keep"
  // is the one way offered to go on.
  if (!conflicts.empty()) {
    out +=
        "\n" + word + " keep  수정 파일 제외 후 진행\n" + word + " overwrite  수정 파일 덮어쓰기";
  } else {
    out += "\n" + word + " keep  계속";
  }
  return out;
}

// Both the status and the reason must match; any other 409 gives none and is left to check_status.
// A refusal without a "check" member still becomes an error, only with no files listed.
std::optional<Error> undo_check_error(const client::ServerReply& reply, std::string_view command) {
  if (reply.status != 409) return std::nullopt;
  const json::Value* reason = json_at(reply.json, "/detail/reason");
  if (!reason || !reason->is_string() || reason->as_string() != "undo_check") return std::nullopt;
  const json::Value* check = json_at(reply.json, "/detail/check");
  return Error(undo_check_report(check ? *check : json::Value(json::Object()), command));
}

// Each sentence starts with a space so that the result can follow any main sentence directly. It
// is empty when nothing was kept, lost or failed.
std::string restore_report(const json::Value& result) {
  std::string out;
  const size_t kept = json_array_field(result, "kept").size();
  if (kept > 0) out += " 직접 수정한 파일 " + std::to_string(kept) + "개는 제외했습니다.";
  if (const uint64_t lost = unsigned_field(result, "lost_total"); lost > 0) {
    out += " 되돌릴 수 없는 파일이 " + std::to_string(lost) + "개 있습니다.";
  }
  const std::vector<std::string> failed = entries_of(result, "failed");
  if (!failed.empty())
    out += " " + list_with_count("복원하지 못한 파일", failed.size(), failed) + ".";
  return out;
}

// Whether files were restored and whether there is a reason for missing change records choose one
// of four main sentences. For example, one file with "untracked" says that the file was restored
// but that changes without a record were not. With no files, the same flag says only the
// conversation was taken back.
std::string revert_report(const json::Value& result) {
  std::string reasons;
  if (json_bool_field(result, "snapshot_unsupported").value_or(false)) {
    reasons = "러너가 파일 되돌리기를 지원하지 않는 버전";
  }
  if (json_bool_field(result, "untracked").value_or(false)) {
    if (!reasons.empty()) reasons += ", ";
    reasons += "파일 상태가 보관되지 않음";
  }
  const size_t files = json_array_field(result, "files").size();
  std::string main;
  if (files > 0 && !reasons.empty()) {
    main = "요청을 되돌리고 파일 " + std::to_string(files) +
           "개를 그 전으로 돌렸습니다. 파일 변경 기록이 없는 요청이 바꾼 파일은 복원하지 "
           "않았습니다(이유: " +
           reasons + ").";
  } else if (!reasons.empty()) {
    main =
        "대화만 되돌렸습니다. 파일 변경 기록이 없어 파일은 복원하지 않았습니다(이유: " + reasons +
        ").";
  } else if (files > 0) {
    main = "요청을 되돌리고 파일 " + std::to_string(files) + "개를 그 전으로 돌렸습니다.";
  } else {
    main = "요청을 되돌렸습니다.";
  }
  return main + restore_report(result) + " 되돌리기 취소는 /redo";
}

Result<UndoOutcome> undo_last_turn(const client::Client& c, int64_t namespace_id,
                                   int64_t conversation_id,
                                   const std::shared_ptr<connect::RunnerLink>& runner,
                                   std::optional<UndoChoice> choice, UndoTiming timing) {
  const client::Headers key = runner_key_headers(runner);
  json::Value conversation = ORVO_TRY(fetch_conversation(c, namespace_id, conversation_id));
  const json::Array active = active_turns(conversation);
  // Points into active, not into conversation, so it stays valid when the loop below replaces
  // conversation.
  const json::Value* target = nullptr;
  // Searches from the newest turn back and skips those whose text is blank. The target is fixed
  // before anything is cancelled, so a request that is still running can be the one taken back.
  for (auto it = active.rbegin(); it != active.rend(); ++it) {
    if (!utf8::trim(json_str_field(*it, "text")).empty()) {
      target = &*it;
      break;
    }
  }
  if (!target) return fail("되돌릴 요청이 없습니다");
  const int64_t turn_id = json_i64(target->find("id")).value_or(0);
  const std::string request = json_str_field(*target, "text");

  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    // Looks at every turn of the conversation, not only the target, since other queued or running
    // work must end too.
    const std::vector<int64_t> busy =
        collect_active_turn_ids({&json_array_field(conversation, "turns")});
    if (busy.empty()) break;
    // Checked only while something is busy, so work that stops during the last pause still lets
    // the undo go ahead.
    if (std::chrono::steady_clock::now() - started > timing.limit) {
      return fail("작업이 멈추지 않아 되돌리지 못했습니다");
    }
    // The results of the cancel requests are ignored on purpose: only the refetched conversation
    // decides whether a turn has stopped. One that is still busy gets another cancel in the next
    // round.
    for (int64_t id : busy) {
      (void)client::post(c,
                         namespace_path(namespace_id) + "/turns/" + std::to_string(id) + "/cancel",
                         json::Value(json::Object()), key);
    }
    std::this_thread::sleep_for(timing.pause);
    conversation = ORVO_TRY(fetch_conversation(c, namespace_id, conversation_id));
  }

  json::Value body = revert_body(runner, choice);
  body.as_object().put("turn_id", turn_id);
  client::ServerReply reply = ORVO_TRY(client::post_json(
      c, conversation_path(namespace_id, conversation_id) + "/revert", body, key));
  const json::Value answer = ORVO_TRY(revert_reply(std::move(reply), "/undo"));
  const json::Value* result = answer.find("revert");
  // A reply without "revert" is reported as null, which yields the plain sentence with no file
  // counts.
  return UndoOutcome{.report = revert_report(result ? *result : json::Value()), .request = request};
}

// Unlike undo, this neither fetches the conversation nor waits for running turns.
Result<std::string> redo_revert(const client::Client& c, int64_t namespace_id,
                                int64_t conversation_id,
                                const std::shared_ptr<connect::RunnerLink>& runner,
                                std::optional<UndoChoice> choice) {
  client::ServerReply reply =
      ORVO_TRY(client::post_json(c, conversation_path(namespace_id, conversation_id) + "/unrevert",
                                 revert_body(runner, choice), runner_key_headers(runner)));
  const json::Value answer = ORVO_TRY(revert_reply(std::move(reply), "/redo"));
  // The server can answer with success although there was no undo to cancel; "cleared" tells the
  // two apart, and a missing member counts as false.
  if (!json_bool_field(answer, "cleared").value_or(false))
    return fail("취소할 되돌리기가 없습니다");
  return "되돌리기를 취소했습니다." + restore_report(answer);
}

}  // namespace orvo::chat
