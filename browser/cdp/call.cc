/*
 * Numbers each request from the client's counter, sends it, and for a call reads messages until
 * one carries that number. One deadline, fixed before sending, covers both the send and all the
 * reads, so unrelated messages cannot prolong a call. The client's counter and connection carry
 * over between calls, which is how a reply to an abandoned call is recognised and passed over
 * later.
 */
#include "browser/cdp/call.h"

#include <utility>

namespace browser::cdp {
namespace {

namespace json = remote::json;
using Clock = std::chrono::steady_clock;

// Sends the next request; its number.
Result<uint64_t> send_request(CdpClient& client, const std::optional<std::string>& session,
                              std::string_view method, json::Value params, Deadline deadline) {
  // Checked before the counter moves, so a request refused on a broken connection uses no number.
  if (client.conn.broken()) return client.conn.failure();
  // The number is spent even if the send then fails, so it is not given to a later request. With
  // next_id at 0 the first request is number 1.
  const uint64_t id = ++client.next_id;
  json::Object request;
  request.put("id", id);
  request.put("method", method);
  request.put("params", std::move(params));
  if (session) request.put("sessionId", *session);
  ORVO_TRY(send_message(client.conn, json::to_compact_text(request), deadline));
  return id;
}

Deadline deadline_of(const CdpClient& client) {
  // Rounding up keeps the wait from being shorter than the timeout when the clock ticks more
  // coarsely than nanoseconds.
  return Clock::now() + std::chrono::ceil<Clock::duration>(client.timeout);
}

}  // namespace

Result<void> send_call(CdpClient& client, const std::optional<std::string>& session,
                       std::string_view method, json::Value params) {
  ORVO_TRY(send_request(client, session, method, std::move(params), deadline_of(client)));
  return {};
}

Result<json::Value> call(CdpClient& client, const std::optional<std::string>& session,
                         std::string_view method, json::Value params) {
  const Deadline deadline = deadline_of(client);
  client.late = false;
  const Result<uint64_t> sent = send_request(client, session, method, std::move(params), deadline);
  if (!sent) {
    client.late = client.conn.timed_out();
    return std::unexpected(sent.error());
  }
  const uint64_t id = *sent;
  const auto late = [&] {
    client.late = true;
    return fail("브라우저가 " + std::string(method) + " 에 제때 답하지 않았다");
  };
  // A message the client cannot take fails the call it answers: the one
  // its head numbers, or the one that waits when it gives no number.
  const auto answers_this = [&](std::optional<uint64_t> number) {
    return !number || *number == id;
  };
  bool heard = false;
  for (;;) {
    // Reads that keep succeeding would otherwise hold the loop past its deadline under a steady
    // flow of events. The first pass skips this check, so at least one read is tried.
    if (heard && Clock::now() > deadline) return late();
    Result<Message> read = read_message(client.conn, deadline);
    if (!read) {
      client.late = client.conn.timed_out();
      // Messages came, only not the answer: the browser is there but late.
      if (heard && client.late) return late();
      return std::unexpected(read.error());
    }
    heard = true;
    if (read->dropped) {
      if (answers_this(read->id)) return std::unexpected(*read->dropped);
      continue;
    }
    Result<json::Value> message = json::parse(read->text, {.lone_surrogates_replaced = true});
    if (!message) {
      if (answers_this(head_id(read->text)))
        return fail("브라우저 응답을 읽지 못했다: " + message.error().message());
      continue;
    }
    const json::Value* number = message->find("id");
    if (!number && client.on_event) client.on_event(*message);
    // The kind is tested before the value, so "1" and 1.0 do not match request 1.
    if (!number || number->kind() != json::Kind::Unsigned || number->as_unsigned() != id) continue;
    // The mere presence of "error" decides, even when it is null or a "result" stands beside it.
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
