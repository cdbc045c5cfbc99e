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
// with the transport's time-out. A call that does not get its answer (a
// time-out, the browser gone) leaves the connection broken (see pipe.h);
// one answered with an error does not.
//   send_call(...)  sends a request and waits for no answer
#pragma once

#include <chrono>
#include <cstdint>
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
};

Result<remote::json::Value> call(CdpClient& client, const std::optional<std::string>& session,
                                 std::string_view method, remote::json::Value params);
Result<void> send_call(CdpClient& client, const std::optional<std::string>& session,
                       std::string_view method, remote::json::Value params);

}  // namespace browser::cdp
