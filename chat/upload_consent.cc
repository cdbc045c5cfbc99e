/*
 * Turns one action's JSON into a question card: upload_consent_card builds the text from the
 * message and the summary counts, then puts down the options and the reply object for each. Reads
 * are tolerant, so a missing or wrongly typed count becomes 0 and a missing list becomes empty
 * text, and a card still comes out. Whether a summary is present decides between three options and
 * two. The message and the listed names go through clean_display_text before they join the
 * question.
 */
#include "chat/upload_consent.h"

#include "remote/texts/display.h"
#include "remote/texts/skipped.h"

namespace orvo::chat {
namespace {

using remote::json::Array;
using remote::json::Object;
using remote::json::Value;

// A negative number, a string or an absent member reads as 0, so "bytes": -1 shows as 0KB.
uint64_t count_of(const Value& v, std::string_view name) {
  const Value* m = v.find(name);
  return m && m->kind() == remote::json::Kind::Unsigned ? m->as_unsigned() : 0;
}

std::string listed(const Value& summary, std::string_view count, std::string_view paths) {
  // The count decides, not the list: with a count of 0 the paths stay hidden even when the array
  // has some.
  if (count_of(summary, count) == 0) return {};
  return "(" + joined_texts(summary, paths) + ")";
}

Object pick(std::string_view name, Value value) {
  Object o;
  o.put(std::string(name), std::move(value));
  return o;
}

}  // namespace

std::string joined_texts(const Value& object, std::string_view member) {
  std::string out;
  const Value* m = object.find(member);
  if (!m || !m->is_array()) return out;
  for (const Value& item : m->as_array()) {
    if (!item.is_string()) continue;
    // Tests the output rather than the index, so skipped items leave no stray separator.
    if (!out.empty()) out += ", ";
    out += remote::clean_display_text(item.as_string());
  }
  return out;
}

Value upload_consent_card(const Value& action, uint64_t turn_id, uint64_t action_index) {
  const Value* message = action.find("message");
  std::string text =
      message && message->is_string() ? remote::clean_display_text(message->as_string()) : "";
  const Value* summary = action.find("summary");
  const bool has_summary = summary && !summary->is_null();
  Array options, picks;
  if (has_summary) {
    const Value& s = *summary;
    const uint64_t files = count_of(s, "files");
    // Whole division rounds KB down: 1023 bytes show as 0KB, 2048 as 2KB.
    text += " 올림 " + std::to_string(files) + "개 · " +
            std::to_string(count_of(s, "bytes") / 1024) + "KB. 비밀로 보여 뺌 " +
            std::to_string(count_of(s, "secrets")) + "개" + listed(s, "secrets", "secret_paths") +
            ". 내용에 비밀이 보여 뺌 " + std::to_string(count_of(s, "hits")) + "개" +
            listed(s, "hits", "hit_paths") + ". 값을 가림 " +
            std::to_string(count_of(s, "masked")) + "개.";
    if (std::string tools = joined_texts(s, "tool_dirs"); !tools.empty()) {
      text += " " + tools + " 폴더는 제외합니다.";
    }
    text += remote::skipped::note_present(s);
    if (files > 4999) text += " 파일이 많아 업로드에 시간이 오래 걸릴 수 있습니다.";
    options = {"올리고 분석(다음부터 이 폴더는 묻지 않음)", "올리고 분석(다음에도 묻기)", "취소"};
    // A pick belongs to the option at the same position, so both lists must change together.
    picks = {pick("remember", true), pick("remember", false), pick("to", "cancel")};
  } else {
    options = {"올리고 분석", "취소"};
    picks = {Object(), pick("to", "cancel")};
  }
  Object card;
  // The complement of a value from 0 up is negative: turn 0, action 0 gives -1. Ids stay distinct
  // while the action index is below 64; index 64 of turn 0 would equal index 0 of turn 1.
  card.put("id", ~static_cast<int64_t>(turn_id * 64 + action_index));
  card.put("idx", action_index);
  card.put("kind", "upload_consent");
  card.put("must_answer", true);
  card.put("options", std::move(options));
  card.put("picks", std::move(picks));
  card.put("question", "폴더 업로드 확인 · " + text);
  card.put("turn_id", turn_id);
  return card;
}

}  // namespace orvo::chat
