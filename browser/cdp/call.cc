#include "browser/cdp/call.h"

#include <utility>

namespace browser::cdp {

namespace json = remote::json;

Result<json::Value> call(CdpClient& client, const std::optional<std::string>& session,
                         std::string_view method, json::Value params) {
  const uint64_t id = ++client.next_id;
  json::Object request;
  request.put("id", id);
  request.put("method", method);
  request.put("params", std::move(params));
  if (session) request.put("sessionId", *session);
  ORVO_TRY(send_frame(client.conn, Opcode::Text, json::to_compact_text(request)));

  const auto sent = std::chrono::steady_clock::now();
  client.conn.set_read_timeout(client.timeout);
  for (;;) {
    if (std::chrono::steady_clock::now() - sent > client.timeout)
      return fail("브라우저가 " + std::string(method) + " 에 제때 답하지 않았다");
    const std::string text = ORVO_TRY(read_message(client.conn));
    Result<json::Value> message = json::parse(text);
    if (!message) continue;
    const json::Value* number = message->find("id");
    if (!number || number->kind() != json::Kind::Unsigned || number->as_unsigned() != id) continue;
    if (const json::Value* error = message->find("error")) {
      const json::Value* text_of = error->find("message");
      return fail(std::string(method) + ": " +
                  (text_of && text_of->is_string() ? text_of->as_string() : "오류"));
    }
    const json::Value* result = message->find("result");
    return result ? *result : json::Value();
  }
}

}  // namespace browser::cdp
