// DevTools calls over the pipe to the browser: each request is numbered,
// sent as one message, and answered by the message that carries the same
// number; events and other messages that arrive meanwhile are passed over.
//
//   CdpClient client{0, std::move(conn), 5s};
//   Result<json::Value> r = call(client, std::nullopt, "Target.getTargets", json::Object());
//
// The request is compact JSON with its members in the order "id", "method",
// "params", "sessionId" (the last only with a session). A reply holding
// "error" fails as "{method}: {message}" ("오류" when it has no text message);
// otherwise its "result" (null when absent) is the answer. A call that sees
// messages but no reply for longer than the client's timeout fails with
// "브라우저가 {method} 에 제때 답하지 않았다"; silence for that long fails
// with the transport's time-out. Either way the client is marked late and
// the connection stays: the reply, when it comes, is passed over by a later
// call like any other number's. Messages are read with an escaped lone half
// of a UTF-16 pair taken as U+FFFD, as a page's texts may hold one. A reply
// the pipe dropped (too big, not UTF-8) fails its call at once with the
// pipe's words, and one that still cannot be read (nested too deep, a
// number out of range) with "브라우저 응답을 읽지 못했다: {reason}". Its call
// is the one its head numbers (see head_id in pipe.h); one whose number
// cannot be read may be the answer, and fails the call that waits. Only a
// browser gone or a send cut short leave the connection broken (see
// pipe.h). While the client has an on_event, each event (a message without
// a number) read during a call goes to it before it is passed over.
//   send_call(...)  sends a request and waits for no answer
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/json.h"
#include "browser/cdp/pipe.h"

namespace browser::cdp {

struct CdpClient {
  uint64_t next_id = 0;  // requests sent so far
  PipeConn conn;
  std::chrono::nanoseconds timeout{};
  bool late = false;  // the last call had no answer by its deadline
  // The page target the actions drive (see browser/page/session.h); it
  // lives as long as the connection, so it stays here between actions.
  std::string tab{};
  std::function<void(const remote::json::Value&)> on_event{};
};

Result<remote::json::Value> call(CdpClient& client, const std::optional<std::string>& session,
                                 std::string_view method, remote::json::Value params);
Result<void> send_call(CdpClient& client, const std::optional<std::string>& session,
                       std::string_view method, remote::json::Value params);

}  // namespace browser::cdp
