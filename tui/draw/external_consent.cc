/*
 * Decides whether a message may be sent to a model that needs the user's agreement, and builds the
 * record shown when asking. fetch_model_entry gets the model's row from the server, and
 * external_consent_check turns that row, the place of work and the earlier agreements into one of
 * three outcomes. The record's key ties an agreement to one model in one place, so its format must
 * match the keys of the remembered map. Text meant for display is cleaned, while the key keeps the
 * raw id and folder.
 */
#include "tui/draw/external_consent.h"

#include "base/utf8.h"
#include "chat/json_read.h"
#include "chat/models.h"
#include "client/retry.h"
#include "remote/texts/display.h"
#include "tui/view/fmt.h"

namespace tui::draw {

using remote::json::Value;
using view::fmt;

namespace {

constexpr std::string_view kCommercialSuffix = " · 상용 모델";

std::string pointer_text(const Value& row, std::string_view path) {
  const Value* v = orvo::chat::json_at(row, path);
  return v && v->is_string() ? v->as_string() : std::string();
}

// A missing member or one of another type matches neither true nor false, so "needs_confirm":
// "true" does not count as true.
bool bool_member_is(const Value& row, std::string_view name, bool want) {
  const Value* v = row.find(name);
  return v && v->is_bool() && v->as_bool() == want;
}

// The user's own key wins over the row's provider name, then the host, then a general phrase, so
// the result is not empty.
std::string destination_of(const Value& row) {
  if (const std::string provider = pointer_text(row, "/key/provider"); !provider.empty()) {
    const std::string name = provider_name(provider);
    const std::string label = pointer_text(row, "/key/label");
    return label.empty() ? fmt("{} (내 키)", name) : fmt("{} (내 키 · {})", name, label);
  }
  if (std::string name = pointer_text(row, "/provider/name"); !name.empty()) return name;
  if (std::string host = pointer_text(row, "/hosted_at"); !host.empty()) return host;
  return "서버에 등록한 외부 공급자";
}

}  // namespace

// Codes match exactly, including case: "azure" becomes "Azure OpenAI", but "Azure" comes back
// unchanged.
std::string provider_name(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"azure", "Azure OpenAI"},      {"openai", "OpenAI"},          {"gemini", "Google Gemini"},
      {"vertex", "Google Vertex AI"}, {"bedrock", "Amazon Bedrock"}, {"anthropic", "Anthropic"},
      {"openrouter", "OpenRouter"},
  };
  for (const auto& [from, to] : kNames) {
    if (code == from) return std::string(to);
  }
  return std::string(code);
}

Result<std::optional<Value>> fetch_model_entry(const orvo::client::Client& c, uint64_t namespace_id,
                                               std::string_view model,
                                               const std::function<void()>& notice) {
  auto reply = orvo::client::get_with_retry(c, fmt("/api/models?ns={}", namespace_id), {}, notice);
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto body = orvo::client::check_status(std::move(*reply));
  if (!body) return std::unexpected(std::move(body.error()));
  // A row without an id reads as the empty id, so an empty model would match it.
  for (const Value& row : orvo::chat::json_array_field(*body, "models")) {
    if (orvo::chat::json_str_field(row, "id") == model) return row;
  }
  return std::nullopt;
}

ConsentCheck external_consent_check(const std::optional<Value>& row, uint64_t namespace_id,
                                    const std::optional<std::string>& folder,
                                    const std::map<std::string, uint64_t>& remembered,
                                    bool allow_external, bool interactive) {
  // These cases need no question: no row, no need to confirm, or a model the server itself
  // disallows. The false flag says that no export was agreed to.
  if (!row || !bool_member_is(*row, "needs_confirm", true) ||
      bool_member_is(*row, "allowed", false))
    return Confirmed{false};
  const std::string id = orvo::chat::json_str_field(*row, "id");
  std::string label = orvo::chat::model_label(*row);
  // The suffix is cut before the empty check, so a label made of nothing but the suffix falls back
  // to the id.
  if (label.ends_with(kCommercialSuffix)) label.resize(label.size() - kCommercialSuffix.size());
  if (label.empty()) label = id;
  ConsentRecord record;
  record.model_label = remote::clean_display_text(label);
  // With a folder the key is like "gpt@/x", without one "gpt@ns:100", so agreeing in one place
  // does not cover another.
  record.key = folder ? fmt("{}@{}", id, *folder) : fmt("{}@ns:{}", id, namespace_id);
  record.destination = remote::clean_display_text(destination_of(*row));
  if (folder) record.folder = remote::clean_display_text(*folder);

  // The option is tested first, so it also works in runs where nobody can answer; remembered
  // agreements count in interactive runs only.
  if (allow_external) return Confirmed{true};
  if (interactive) {
    if (remembered.contains(record.key)) return Confirmed{true};
    return NeedsConsent{std::move(record)};
  }
  return Refused{Error(fmt(
      "외부 모델 {}({})에 전송하지 않았습니다. 사용자가 응답할 수 없는 실행이라 전송 동의를 받을 "
      "수 없습니다. 질문과 {}의 파일 내용 전송을 허용하려면 {} 옵션을 붙여 다시 실행하십시오.",
      record.model_label, record.destination, folder ? "로컬 폴더" : "작업 환경",
      "--allow-external"))};
}

bool is_yes_answer(std::string_view answer, bool plain_terminal) {
  // ㅛ is what the y key types on a Korean two-set keyboard. Matching is exact, so "YES" is not a
  // yes.
  const std::string_view a = utf8::trim(answer);
  if (a == "yes" || a == "예" || a == "ㅛ" || a == "y" || a == "Y") return true;
  return a == "1" && plain_terminal;
}

}  // namespace tui::draw
