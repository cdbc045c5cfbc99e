/*
 * Decides whether a message may go to an outside model and words the question for the user.
 * fetch_model_entry gets the model's current row, and external_consent_check turns that row, the
 * remembered agreements and the run's flags into one of three results: go on, ask, or refuse. When
 * it asks, the ConsentRecord it returns supplies the notice lines and the key for the agreement.
 * is_yes_answer then judges what was typed. No state is kept here; the remembered agreements come
 * in as an argument.
 */
#include "chat/model_consent.h"

#include "base/utf8.h"
#include "chat/json_read.h"
#include "chat/models.h"
#include "os/console.h"
#include "remote/texts/display.h"

namespace orvo::chat {
namespace {

using remote::json::Value;

// A missing path and a value that is not a string both give an empty text, so callers test only
// for empty.
std::string text_at(const Value& v, std::string_view path) {
  const Value* at = json_at(v, path);
  return at && at->is_string() ? at->as_string() : std::string();
}

// A personal key takes priority over the row's own provider. With provider "openai" and label
// "team" the result is "OpenAI (내 키 · team)"; without a label it is "OpenAI (내 키)".
std::string destination_of(const Value& row) {
  const std::string provider = text_at(row, "/key/provider");
  if (!provider.empty()) {
    const std::string label = text_at(row, "/key/label");
    const std::string name = provider_name(provider);
    return label.empty() ? name + " (내 키)" : name + " (내 키 · " + label + ")";
  }
  for (std::string_view path : {"/provider/name", "/hosted_at"}) {
    std::string t = text_at(row, path);
    if (!t.empty()) return t;
  }
  // Keeps the notice from showing an empty destination when the row names none.
  return "서버에 등록한 외부 공급자";
}

}  // namespace

std::string provider_name(std::string_view code) {
  static const std::pair<std::string_view, std::string_view> kNames[] = {
      {"azure", "Azure OpenAI"},      {"openai", "OpenAI"},          {"gemini", "Google Gemini"},
      {"vertex", "Google Vertex AI"}, {"bedrock", "Amazon Bedrock"}, {"anthropic", "Anthropic"},
      {"openrouter", "OpenRouter"}};
  for (const auto& [from, to] : kNames) {
    if (code == from) return std::string(to);
  }
  return std::string(code);
}

Result<std::optional<Value>> fetch_model_entry(const client::Client& c, uint64_t namespace_id,
                                               std::string_view model_id,
                                               const client::Notice& notice,
                                               const client::Sleeper& sleep) {
  client::ServerReply reply = ORVO_TRY(client::get_with_retry(
      c, "/api/models?ns=" + std::to_string(namespace_id), {}, notice, sleep));
  const Value answer = ORVO_TRY(client::check_status(std::move(reply)));
  for (const Value& m : json_array_field(answer, "models")) {
    // The row is copied out because answer ends with this function.
    if (json_str_field(m, "id") == model_id) return std::optional<Value>(m);
  }
  // An unlisted model is a success without a row, distinct from a failed request.
  return std::optional<Value>();
}

ConsentCheck external_consent_check(const std::optional<Value>& row, uint64_t namespace_id,
                                    const std::optional<std::string>& folder,
                                    const std::map<std::string, uint64_t>& remembered,
                                    bool allow_external, bool interactive) {
  // Both tests are for an explicit value: a missing needs_confirm means no question, while a
  // missing allowed does not stop one. The false in Confirmed says that no agreement was involved.
  if (!row || json_bool_field(*row, "needs_confirm") != true ||
      json_bool_field(*row, "allowed") == false) {
    return Confirmed{false};
  }
  const std::string id = json_str_field(*row, "id");
  // Must equal the commercial text that model_label appends in models.cc, or the ending stays in
  // the name shown.
  constexpr std::string_view kCommercial = " · 상용 모델";
  std::string label = model_label(*row);
  if (label.ends_with(kCommercial)) label.resize(label.size() - kCommercial.size());
  if (label.empty()) label = id;
  // The key uses the raw id and folder, and only the shown texts are cleaned. Two folders that
  // look alike after cleaning therefore keep separate agreements.
  ConsentRecord record{
      .key = folder ? id + "@" + *folder : id + "@ns:" + std::to_string(namespace_id),
      .model_label = remote::clean_display_text(label),
      .destination = remote::clean_display_text(destination_of(*row)),
      .folder = folder ? std::optional(remote::clean_display_text(*folder)) : std::nullopt,
  };
  // The flag is tested first and so works with or without a user present. Remembered agreements
  // are looked up only in an interactive run; otherwise the flag is the one way past the refusal.
  if (allow_external) return Confirmed{true};
  if (interactive) {
    if (remembered.contains(record.key)) return Confirmed{true};
    return NeedsConsent{std::move(record)};
  }
  return Refused{Error("외부 모델 " + record.model_label + "(" + record.destination +
                       ")에 전송하지 않았습니다. 사용자가 응답할 수 없는 실행이라 전송 동의를 받을 "
                       "수 없습니다. 질문과 " +
                       (folder ? "로컬 폴더" : "작업 환경") +
                       "의 파일 내용 전송을 허용하려면 --allow-external 옵션을 붙여 다시 "
                       "실행하십시오.")};
}

std::vector<std::string> consent_notice_lines(const ConsentRecord& record) {
  const std::string place =
      record.folder ? "로컬 폴더(" + *record.folder + ")" : std::string("서버 내 가상 실행 환경");
  return {"모델: " + record.model_label, "전송 대상: " + record.destination,
          "전송 내용: 질문, 대화 내용, " + place + "에서 읽은 파일 내용, 명령 실행 결과"};
}

bool is_yes_answer(std::string_view answer, bool plain_terminal) {
  const std::string_view a = utf8::trim(answer);
  // Comparison is exact apart from trimming, so "Y" passes but "YES" does not. "ㅛ" is what the y
  // key types while a Korean layout is active.
  if (a == "yes" || a == "예" || a == "ㅛ" || a == "y" || a == "Y") return true;
  return a == "1" && plain_terminal;
}

bool is_yes_answer(std::string_view answer) {
  return is_yes_answer(answer, os::in_classic_console());
}

}  // namespace orvo::chat
