// The server's HTTP API: a Client for one server address, an optional session
// cookie and a time limit chosen by the call site; GET, POST and DELETE read
// whole into a ServerReply; the mapping of error answers to messages.
//
//   Login login = ORVO_TRY(require_login(15));
//   ServerReply reply = ORVO_TRY(get_json(login.client, "/api/me"));
//   json::Value me = ORVO_TRY(check_status(std::move(reply)));
//
// Headers, in the order sent: GET: Cookie, extras. POST: Origin, Cookie,
// extras, Content-Type (the body is the two-space pretty JSON text). DELETE:
// Origin, Cookie, extras. Cookie only when the client has one.
//
// A body is read through a limit of 64 MiB. A 2xx answer whose body is cut,
// fails or passes the limit is a transport failure (its content would be
// lost silently otherwise); the body of an error answer that is cut, too
// large or not JSON reads as null, as does a whole 2xx body that is not JSON.
//
// A Client may be used by several threads at once; its open connections serve
// the next request of any thread (copies of a Client share them) and close
// when the last copy goes. No lock is held across a request.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "client/http.h"
#include "client/session.h"

namespace orvo::client {

inline constexpr size_t kReplyLimit = size_t{64} << 20;

struct Client {
  std::string server;  // normalised, no trailing '/'
  std::optional<std::string> cookie;
  AgentSettings agent;
};

struct ServerReply {
  std::vector<std::string> set_cookies;  // in the order received
  remote::json::Value json;              // null when empty or not JSON
  uint16_t status = 0;
};

using Sent = std::expected<ServerReply, TransportFailure>;

struct Login {
  Client client;
  Session session;
};

// Building clients.
Result<Client> new_client(std::string_view server, std::optional<std::string> cookie,
                          long timeout_seconds);
// A session's client refuses a non-local plain-http server without the
// session's consent.
Result<Client> client_for_session(const Session& session, long timeout_seconds);
Result<Client> quick_client(const Session& session);  // 2 seconds
Result<Client> quick_client(const Client& c);         // same server and cookie, 2 seconds
// The stored session and a client for it; a non-local plain-http server
// needs the session's consent and gets the warning on standard error.
Result<Login> require_login(long timeout_seconds);

// Requests; the URL is the server address followed directly by the path.
Sent get(const Client& c, std::string_view path, const Headers& extra = {});
Result<ServerReply> get_json(const Client& c, std::string_view path, const Headers& extra = {});
Sent post(const Client& c, std::string_view path, const remote::json::Value& body,
          const Headers& extra = {});
Result<ServerReply> post_json(const Client& c, std::string_view path,
                              const remote::json::Value& body, const Headers& extra = {});
Result<ServerReply> delete_(const Client& c, std::string_view path, const Headers& extra = {});

// A body read as it arrives, with no size limit and no overall time limit
// (30 seconds to connect); headers Origin, Accept, Cookie. The path must pass
// safe_api_url.
struct Stream {
  uint16_t status = 0;
  std::unique_ptr<BodyStream> body;
};
Result<Stream> open_stream(const Client& c, std::string_view path, std::string_view accept);

// The JSON value of a 2xx answer, else the error the answer stands for:
// 409 with reason "ask_closed" is AskClosed, 401 the login message, then the
// body's "error" text, then the generic message with the status.
Result<remote::json::Value> check_status(ServerReply reply);
// "서버({server})에 연결하지 못했습니다" with the failure's text as its cause.
Error connect_error(const Client& c, const TransportFailure& failure);
// The URL for a path that comes from the server's data: it must stay on the
// server, under its "/api/", without "." or ".." segments.
Result<std::string> safe_api_url(const Client& c, std::string_view path);

// The two errors callers recognise by kind.
Error session_gone(std::string_view server, std::optional<std::string> message = std::nullopt);
Error ask_closed(std::optional<std::string> text);

// "서버의 업데이트 정보를 읽지 못했습니다"; the given error is dropped.
Error update_info_error(const Error& dropped);

// Writes the prompt without a line end, reads one line and trims it; the end
// of input is "입력이 끝났습니다".
Result<std::string> prompt_line(std::string_view prompt);
Result<std::string> prompt_line(std::string_view prompt, std::istream& in, std::ostream& out);

// The general request: method one of GET, PUT, POST, PATCH, DELETE; the path
// must pass safe_api_url; headers Origin, Accept, Cookie and Content-Type
// with a body; the answer read through `limit` bytes.
struct RawReply {
  std::string content_type;
  std::vector<std::string> set_cookies;
  std::string body;
  uint16_t status = 0;
};
struct RawBody {
  std::string bytes;
  std::string content_type;
};
Result<RawReply> request(const Client& c, std::string_view method, std::string_view path,
                         std::string_view accept, const std::optional<RawBody>& body, size_t limit);

// The request headers before the extras: Origin when asked for, then Cookie.
Headers base_headers(const Client& c, bool with_origin);

}  // namespace orvo::client
