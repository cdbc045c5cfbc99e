/*
 * Builds the request that starts a turn, sends it with retries and reads the two ids from the
 * reply. Options that were not given are left out of the body instead of being sent as null.
 * Transport and status errors return early through ORVO_TRY, so the ids are looked for only in an
 * accepted reply.
 */
#include "chat/turns.h"

#include "chat/json_read.h"
#include "runner/connect/link.h"

namespace orvo::chat {

Result<TurnIds> create_turn(const client::Client& c, uint64_t namespace_id, std::string_view text,
                            const std::optional<std::string>& model, bool export_confirmed,
                            std::optional<int64_t> conversation,
                            const std::shared_ptr<connect::RunnerLink>& runner,
                            const client::Notice& notice, const client::Sleeper& sleep) {
  remote::json::Object body;
  body.put("text", std::string(text));
  if (model) body.put("model", *model);
  if (export_confirmed) body.put("export_confirmed", true);
  if (conversation) body.put("conversation_id", *conversation);
  client::Headers headers;
  if (runner) {
    // Sent even when the id is still empty; without a runner the member is absent.
    body.put("runner_id", connect::runner_id(*runner));
    std::string key = connect::runner_key(*runner);
    if (!key.empty()) headers.emplace_back(std::string(connect::kRunnerKeyHeader), std::move(key));
  }
  const std::string path = "/api/namespaces/" + std::to_string(namespace_id) + "/turns";
  client::ServerReply reply = ORVO_TRY(client::post_with_retry(
      c, path, remote::json::Value(std::move(body)), headers, notice, sleep));
  const remote::json::Value answer = ORVO_TRY(client::check_status(std::move(reply)));
  // Checked before the turn id, so a reply lacking both reports the conversation id.
  const std::optional<int64_t> conv = json_i64(answer.find("conversation_id"));
  if (!conv) return fail(Error("서버가 대화 id 를 주지 않았습니다"));
  const std::optional<int64_t> turn = json_i64(answer.find("turn_id"));
  if (!turn) return fail(Error("서버가 turn id 를 주지 않았습니다"));
  return TurnIds{*conv, *turn};
}

}  // namespace orvo::chat
