/*
 * Sends requests to one server and turns what comes back into values or errors. The JSON calls
 * build their headers and go through send, which separates a transport failure from an answer with
 * an error status; check_status then maps that status to a message. open_stream and request take
 * paths that must first pass safe_api_url, and they build their own headers. A Client carries the
 * address, cookie and agent settings that these calls share, and new_client fills them in.
 */
#include "client/client.h"

#include <curl/curl.h>

#include <iostream>

#include "base/utf8.h"

namespace orvo::client {
namespace {

namespace json = remote::json;

constexpr std::string_view kJsonType = "application/json; charset=utf-8";
constexpr std::string_view kCutOrTooLarge = "응답이 너무 크거나 중간에 끊겼습니다";

bool is_success(uint16_t status) {
  return status >= 200 && status <= 299;
}

// Text that does not parse becomes null instead of an error, so the status of the answer still
// reaches the caller.
json::Value json_or_null(std::string_view body) {
  auto v = json::parse(body);
  return v ? std::move(*v) : json::Value();
}

// Covers a transfer that ended with neither a head nor a stated failure.
TransportFailure no_answer(const TransferResult& t) {
  return t.failure.value_or(TransportFailure{FailureKind::Cut, "no answer"});
}

// Sends one request and reads the answer whole through the reply limit.
Sent send(const Client& c, std::string_view method, std::string_view path, Headers headers,
          const std::string* body) {
  const HttpRequest req{method, c.server + std::string(path), std::move(headers), body};
  CollectingReader reader(kReplyLimit);
  const TransferResult t = transfer(c.agent, req, reader);
  if (!t.head) return std::unexpected(no_answer(t));
  // An incomplete body fails the request only on a 2xx status. For a 503 the status matters more
  // than the body, so the reply is kept with null JSON and check_status can still report it.
  const bool whole = !t.failure && !reader.over_limit;
  if (!whole && is_success(t.head->status)) {
    // The limit goes first: past this test the body is not whole for the other reason, so
    // t.failure is set and may be dereferenced.
    if (reader.over_limit)
      return std::unexpected(TransportFailure{FailureKind::TooLarge, std::string(kCutOrTooLarge)});
    return std::unexpected(*t.failure);
  }
  return ServerReply{t.head->set_cookies, whole ? json_or_null(reader.body) : json::Value(),
                     t.head->status};
}

Result<ServerReply> or_connect_error(const Client& c, Sent sent) {
  // Only the failure's text survives here. A caller that must tell a timeout from a refused
  // connection uses get or post, whose Sent keeps the kind.
  if (!sent) return fail(connect_error(c, sent.error()));
  return std::move(*sent);
}

// The path component of a URL as libcurl reads it, or none when it does not parse.
std::optional<std::string> url_path(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<std::string> out;
  char* path = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK && path) {
    // Copies the path before curl_free releases libcurl's buffer; both cleanups below run on
    // success and on failure.
    out = path;
  }
  curl_free(path);
  curl_url_cleanup(u);
  return out;
}

// Looks at the text as given, before a URL parser can fold the segments away. Lowering the case
// lets one spelling of "%2e" cover the others: "/api/a/%2E%2e/b" splits into "", "api", "a" and
// "%2e%2e", and the last is a match.
bool has_dot_segment(std::string_view path) {
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string seg = utf8::ascii_lower(path.substr(0, slash));
    if (seg == "." || seg == ".." || seg == "%2e" || seg == "%2e%2e" || seg == ".%2e" ||
        seg == "%2e.")
      return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

}  // namespace

Headers base_headers(const Client& c, bool with_origin) {
  Headers h;
  if (with_origin) h.emplace_back("Origin", origin_of(c.server));
  if (c.cookie) h.emplace_back("Cookie", *c.cookie);
  return h;
}

Result<Client> new_client(std::string_view server, std::optional<std::string> cookie,
                          long timeout_seconds) {
  init_http();
  Client c;
  c.server = ORVO_TRY(normalize_server_url(server));
  c.cookie = std::move(cookie);
  ProxyChoice proxy = proxy_from_env();
  c.agent.timeout_seconds = timeout_seconds;
  c.agent.proxy = std::move(proxy.proxy);
  c.agent.no_proxy = std::move(proxy.no_proxy);
  c.agent.connections = new_connection_pool();
  return c;
}

Result<Client> client_for_session(const Session& session, long timeout_seconds) {
  // The cookie goes to a plain-http server elsewhere only with the consent
  // stored at login.
  if (!session.insecure && !is_secure_or_loopback(session.server))
    return fail(plain_http_message(session.server));
  return new_client(session.server, session.cookie, timeout_seconds);
}

Result<Client> quick_client(const Session& session) {
  return client_for_session(session, 2);
}

Result<Client> quick_client(const Client& c) {
  // Builds a new client instead of copying c, so the proxy is read from the environment again and
  // the pool is its own. Agent settings changed on c, such as ca_file, do not carry over.
  return new_client(c.server, c.cookie, 2);
}

Result<Login> require_login(long timeout_seconds) {
  auto session = load_session();
  if (!session) return fail("로그인하지 않았습니다. 먼저 `orvo login <서버 주소>` 를 실행하십시오");
  ORVO_TRY(check_plain_http(session->server, session->insecure));
  Client c = ORVO_TRY(client_for_session(*session, timeout_seconds));
  // The session is moved last, because client_for_session still reads it in the step before.
  return Login{std::move(c), std::move(*session)};
}

Sent get(const Client& c, std::string_view path, const Headers& extra) {
  Headers h = base_headers(c, false);
  h.insert(h.end(), extra.begin(), extra.end());
  return send(c, "GET", path, std::move(h), nullptr);
}

Result<ServerReply> get_json(const Client& c, std::string_view path, const Headers& extra) {
  return or_connect_error(c, get(c, path, extra));
}

Sent post(const Client& c, std::string_view path, const json::Value& body, const Headers& extra) {
  Headers h = base_headers(c, true);
  h.insert(h.end(), extra.begin(), extra.end());
  h.emplace_back("Content-Type", kJsonType);
  std::string text;
  text.reserve(128);
  text += json::to_pretty_text(body);
  // The body travels as a pointer to the local text, which outlives the call because send returns
  // after the transfer has ended.
  return send(c, "POST", path, std::move(h), &text);
}

Result<ServerReply> post_json(const Client& c, std::string_view path, const json::Value& body,
                              const Headers& extra) {
  return or_connect_error(c, post(c, path, body, extra));
}

Result<ServerReply> delete_(const Client& c, std::string_view path, const Headers& extra) {
  Headers h = base_headers(c, true);
  h.insert(h.end(), extra.begin(), extra.end());
  return or_connect_error(c, send(c, "DELETE", path, std::move(h), nullptr));
}

Result<Stream> open_stream(const Client& c, std::string_view path, std::string_view accept) {
  std::string url = ORVO_TRY(safe_api_url(c, path));
  Headers h{{"Origin", origin_of(c.server)}, {"Accept", std::string(accept)}};
  if (c.cookie) h.emplace_back("Cookie", *c.cookie);
  // Works on a copy, so lifting the overall limit for this stream leaves the client's own timeout
  // as it was. The connect limit still ends an attempt that gets no connection.
  AgentSettings settings = c.agent;
  settings.timeout_seconds = 0;
  settings.connect_timeout_seconds = 30;
  auto opened = open_body_stream(settings, HttpRequest{"GET", std::move(url), std::move(h)});
  if (!opened) return fail(connect_error(c, opened.error()));
  return Stream{opened->head.status, std::move(opened->body)};
}

Result<json::Value> check_status(ServerReply reply) {
  if (is_success(reply.status)) return std::move(reply.json);
  std::optional<std::string> error_text;
  // An empty "error" counts as absent, so the default or generic text is used instead of a blank
  // message. Null JSON, as from an HTML error page, ends at the generic message too.
  if (const json::Value* e = reply.json.find("error");
      e && e->is_string() && !e->as_string().empty())
    error_text = e->as_string();
  const json::Value* detail = reply.json.find("detail");
  const json::Value* reason = detail ? detail->find("reason") : nullptr;
  if (reason && reason->is_string() && reply.status == 409 && reason->as_string() == "ask_closed")
    return fail(ask_closed(std::move(error_text)));
  // Stands before the use of error_text, so a 401 shows the login advice even when the server sent
  // its own text.
  if (reply.status == 401)
    return fail(Error("로그인이 필요합니다. `orvo login <서버 주소>` 로 다시 로그인하십시오.",
                      ErrorKind::SessionGone));
  if (error_text) return fail(std::move(*error_text));
  return fail("서버가 오류로 답했습니다(응답 코드 " + std::to_string(reply.status) + ")");
}

Error connect_error(const Client& c, const TransportFailure& failure) {
  return Error(failure.text).context("서버(" + c.server + ")에 연결하지 못했습니다");
}

Result<std::string> safe_api_url(const Client& c, std::string_view path) {
  const auto refused = [] { return fail("보낼 수 없는 주소입니다"); };
  std::string url = c.server + std::string(path);
  // The query is left out of the checks: for "/api/runs/7/stream?after=3" they see
  // "/api/runs/7/stream".
  const std::string_view given = path.substr(0, path.find('?'));
  if (given.size() < 5 || !given.starts_with("/api/") || has_dot_segment(given)) return refused();
  // A server that lives below a path keeps that path in front of the API's.
  std::optional<std::string> base = url_path(c.server);
  const std::optional<std::string> parsed = url_path(url);
  if (!base || !parsed) return refused();
  // libcurl reports "/" for an address without a path. Left in place, it would make the expected
  // path "//api/x" instead of "/api/x".
  if (*base == "/") base->clear();
  // Compares what libcurl will request with what was asked for. On a server at "/base", "/api/x"
  // must parse to "/base/api/x"; "/api/x#y" is refused, since the fragment is not part of the
  // parsed path.
  if (*parsed != *base + std::string(given)) return refused();
  return url;
}

Error session_gone(std::string_view server, std::optional<std::string> message) {
  std::string text = message ? std::move(*message)
                             : "로그인 세션이 끝났습니다. `orvo login " + std::string(server) +
                                   "` 로 다시 로그인한 뒤 연결하십시오.";
  return Error(std::move(text), ErrorKind::SessionGone);
}

Error ask_closed(std::optional<std::string> text) {
  return Error(text ? std::move(*text) : "이미 응답했거나 닫힌 카드입니다", ErrorKind::AskClosed);
}

Error update_info_error(const Error&) {
  return Error("서버의 업데이트 정보를 읽지 못했습니다");
}

Result<std::string> prompt_line(std::string_view prompt) {
  return prompt_line(prompt, std::cin, std::cout);
}

Result<std::string> prompt_line(std::string_view prompt, std::istream& in, std::ostream& out) {
  out << prompt;
  // The prompt has no line end, so without a flush it could stay in the buffer while the read
  // waits.
  out.flush();
  if (!out) return fail("표준 출력에 쓰지 못했습니다");
  std::string line;
  // getline fails at the end of input only when it read no characters, so a last line without a
  // line end is still accepted.
  if (!std::getline(in, line)) {
    if (in.bad()) return fail("표준 입력을 읽지 못했습니다");
    return fail("입력이 끝났습니다");
  }
  return std::string(utf8::trim(line));
}

Result<RawReply> request(const Client& c, std::string_view method, std::string_view path,
                         std::string_view accept, const std::optional<RawBody>& body,
                         size_t limit) {
  // The comparison is exact, so "put" is refused.
  if (method != "GET" && method != "PUT" && method != "POST" && method != "PATCH" &&
      method != "DELETE")
    return fail("보낼 수 없는 방식입니다: " + std::string(method));
  std::string url = ORVO_TRY(safe_api_url(c, path));
  Headers h{{"Origin", origin_of(c.server)}, {"Accept", std::string(accept)}};
  if (c.cookie) h.emplace_back("Cookie", *c.cookie);
  if (body) h.emplace_back("Content-Type", body->content_type);
  CollectingReader reader(limit);
  const TransferResult t = transfer(
      c.agent, HttpRequest{method, std::move(url), std::move(h), body ? &body->bytes : nullptr},
      reader);
  if (!t.head) return fail(connect_error(c, no_answer(t)));
  // Stricter than send: a cut or oversized body is an error here whatever the status, because
  // RawReply has no way to mark a partial body.
  if (t.failure || reader.over_limit) return fail(std::string(kCutOrTooLarge));
  return RawReply{t.head->content_type, t.head->set_cookies, std::move(reader.body),
                  t.head->status};
}

}  // namespace orvo::client
