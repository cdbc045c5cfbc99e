/*
 * Posts a person's answer to an ask, turning a failed post into a printed warning and false, and
 * finds the ask's own wording for a refusal.
 */
#include "chat/answer_ask.h"

#include "chat/asks.h"
#include "chat/json_read.h"
#include "remote/texts/text.h"

namespace orvo::chat {

bool answer_ask(const ChatState& state, int64_t ask_id, std::string_view text) {
  Result<remote::json::Value> r = post_ask_answer(
      *state.client, static_cast<uint64_t>(state.namespace_id), ask_id, text, runner_key_of(state));
  if (r) return true;
  print_line(state, text::mark_yellow("  응답을 보내지 못했습니다: " + r.error().render()));
  return false;
}

std::string refusal_option(const remote::json::Value& ask) {
  // A substring is enough, and the whole option is returned so it can be posted unchanged.
  for (const remote::json::Value& o : json_array_field(ask, "options")) {
    if (o.is_string() && o.as_string().find("거절") != std::string::npos) return o.as_string();
  }
  return "거절";
}

}  // namespace orvo::chat
