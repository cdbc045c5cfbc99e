// An HTTP server in the test process, on a loopback port the system chooses,
// standing in for the assistant's server. Routes are scripted per test; every
// request is logged before its handler runs.
//
//   TestServer server;                                  // or {.tls = true}
//   server.on("GET", "/api/me", json_answer(R"({"login_id":"kim"})"));
//   server.on("POST", "/api/runs/(\\d+)/answer", [&](const SeenRequest& r) {
//     return r.json().find("ok") ? json_answer("{}") : error_answer(409, "", "ask_closed");
//   });
//   ... run the client against server.url() ...
//   EXPECT_EQ(server.count("GET", "/api/me"), 1u);
//
// A route's pattern is a regular expression matched against the whole path
// (without the query); its groups are in SeenRequest::captures. A request
// with no route gets 404 with {"detail":"no route"}. Later routes of the same
// method and pattern replace earlier ones.
//
// Misbehaving answers: cut_answer closes the connection in the middle of the
// body, hanging_answer never answers (until the server stops),
// endless_answer never ends its body, chunks are sent one by one with
// chunked encoding. A connection reset, or a byte-exact
// look at the request head, is RawServer's job ("testing/raw_server.h").
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/json.h"

namespace testing_support {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct SeenRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // as sent, with the query
  HeaderList headers;  // grouped by name: the order on the wire is not kept
  std::string body;
  std::vector<std::string> captures;
  int remote_port = 0;  // the client's end of the connection it came on

  // The first value of a header (names without regard to case), "" when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
  // The body as JSON; null when it is not JSON.
  remote::json::Value json() const;
};

struct Answer {
  enum class Fault { None, CutBody, Hang, Endless };

  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  HeaderList headers;  // added in order; a name may repeat (Set-Cookie)
  Fault fault = Fault::None;
  size_t cut_after = 0;             // CutBody: body bytes sent before the close
  std::vector<std::string> chunks;  // when not empty: sent instead of the body
  std::chrono::milliseconds chunk_delay{0};
  std::shared_ptr<std::atomic<uint64_t>> sent;  // Endless: the bytes sent so far
};

Answer json_answer(std::string_view json_text, int status = 200);
Answer value_answer(const remote::json::Value& value, int status = 200);
// {"error": text} and, with a reason, {"detail": {"reason": reason}}; an empty
// text leaves "error" out.
Answer error_answer(int status, std::string_view error_text, std::string_view reason = "");
Answer empty_answer(int status = 200);
Answer redirect_answer(std::string_view location, int status = 302);
// A JSON array of `bytes` bytes.
Answer sized_answer(size_t bytes);
// Announces the whole body, sends `sent` bytes of it and closes.
Answer cut_answer(std::string body, size_t sent);
Answer hanging_answer();
// Sends `piece` over and over, chunked, until the client goes away; `sent`
// counts the bytes handed to the connection.
Answer endless_answer(std::string piece, std::shared_ptr<std::atomic<uint64_t>> sent);
Answer with_cookies(Answer a, const std::vector<std::string>& set_cookies);
Answer with_status(Answer a, int status);

using Handler = std::function<Answer(const SeenRequest&)>;
// Gives the answers in turn and repeats the last one.
Handler sequence(std::vector<Answer> answers);

struct ServerOptions {
  bool tls = false;
  int port = 0;  // 0: chosen by the system
};

class TestServer {
 public:
  explicit TestServer(ServerOptions options = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const;
  // "http://127.0.0.1:{port}", or "https://localhost:{port}" with TLS.
  std::string url() const;
  // With TLS: a PEM file of the authority that signed the server's certificate.
  const std::string& ca_file() const;

  // method: "GET", "POST", "PUT", "PATCH", "DELETE", or "*" for any.
  void on(std::string method, std::string pattern, Handler handler);
  void on(std::string method, std::string pattern, Answer answer);

  std::vector<SeenRequest> requests() const;
  // Requests of one method to one path (without the query).
  std::vector<SeenRequest> requests(std::string_view method, std::string_view path) const;
  size_t count(std::string_view method, std::string_view path) const;
  void clear_log();

  // Stops listening (the port then refuses) and releases hanging answers.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A loopback port on which nothing listens.
int refused_port();

}  // namespace testing_support
