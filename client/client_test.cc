/*
 * Runs the client against local servers and checks both sides: what the server saw and what the
 * caller got. TestServer answers by route, while RawServer gives control over the bytes and over
 * when a connection closes, which the tests of header order, cut bodies and reconnection need. The
 * later tests cover streams, the general request, stored sessions, error texts and the prompt.
 * Clients mostly come from client_for, and several tests set ca_file on the result afterwards.
 */
#include "client/client.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "os/test_env.h"
#include "testing/process.h"
#include "testing/raw_server.h"
#include "testing/server.h"

namespace orvo::client {
namespace {

namespace json = remote::json;
using testing_support::Answer;
using testing_support::RawAnswer;
using testing_support::RawRequest;
using testing_support::RawServer;
using testing_support::TestServer;

Client client_for(const std::string& url, std::optional<std::string> cookie = std::nullopt,
                  long timeout = 10) {
  auto c = new_client(url, std::move(cookie), timeout);
  // An ASSERT returns without a value, so a helper that returns a Client has to use EXPECT.
  EXPECT_TRUE(c.has_value());
  return *c;
}

// The headers the client chooses, in the order sent (those libcurl adds on
// its own, Host, Accept and Content-Length, left out).
std::vector<std::string> chosen_headers(const RawRequest& r) {
  std::vector<std::string> out;
  for (const std::string& name : r.header_names())
    if (name != "Host" && name != "Accept" && name != "Content-Length") out.push_back(name);
  return out;
}

TEST(ClientRequests, SendHeadersInTheirOrder) {
  RawServer raw(
      [](const RawRequest&) { return RawAnswer{testing_support::raw_http_answer(200, "{}")}; });
  // The server address has a path, so the request lines below must start with "/base".
  const Client c = client_for(raw.url() + "/base", "orvo_session=tok");
  const Headers key{{"X-Orvo-Runner-Key", "k1"}};
  json::Object body;
  // Put in the order b, a on purpose: the body expected below has a first, which shows that
  // members are written sorted.
  body.put("b", true);
  body.put("a", json::Array{1, 2});

  ASSERT_TRUE(get_json(c, "/api/x?after=3", key).has_value());
  ASSERT_TRUE(post_json(c, "/api/y", body, key).has_value());
  ASSERT_TRUE(delete_(c, "/api/z", key).has_value());
  // A client without a cookie and a call without extras: the fourth request must carry none of the
  // chosen headers.
  ASSERT_TRUE(get_json(client_for(raw.url()), "/api/w").has_value());

  const auto seen = raw.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].request_line(), "GET /base/api/x?after=3 HTTP/1.1");
  EXPECT_EQ(chosen_headers(seen[0]), (std::vector<std::string>{"Cookie", "X-Orvo-Runner-Key"}));
  EXPECT_EQ(seen[0].header("Cookie"), "orvo_session=tok");

  EXPECT_EQ(seen[1].request_line(), "POST /base/api/y HTTP/1.1");
  EXPECT_EQ(chosen_headers(seen[1]),
            (std::vector<std::string>{"Origin", "Cookie", "X-Orvo-Runner-Key", "Content-Type"}));
  // The Origin is scheme, host and port alone; "/base" is not part of it.
  EXPECT_EQ(seen[1].header("Origin"), raw.url());
  EXPECT_EQ(seen[1].header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(seen[1].body, "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": true\n}");

  EXPECT_EQ(seen[2].request_line(), "DELETE /base/api/z HTTP/1.1");
  EXPECT_EQ(chosen_headers(seen[2]),
            (std::vector<std::string>{"Origin", "Cookie", "X-Orvo-Runner-Key"}));
  EXPECT_TRUE(seen[2].body.empty());

  EXPECT_TRUE(chosen_headers(seen[3]).empty());
}

TEST(ClientRequests, HeaderWithALineBreakIsNotSent) {
  TestServer server;
  // Sent as it stands, this value would end its header line and start a second header "B: c". The
  // call must fail before anything reaches the server.
  const auto sent = get(client_for(server.url()), "/api/x", {{"X-Orvo-Runner-Key", "a\r\nB: c"}});
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().kind, FailureKind::BadHeader);
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST(ClientReplies, EveryStatusIsAnAnswerWithItsCookies) {
  TestServer server;
  // The middle cookie holds a byte outside ASCII and is dropped, while its neighbours stay in
  // their order.
  server.on(
      "GET", "/api/cookies",
      testing_support::with_cookies(testing_support::json_answer(R"({"ok":1})"),
                                    {"a=1; Path=/", "bad=\x80x", "orvo_session=s; HttpOnly"}));
  // A redirect comes back as a plain 302 answer; the count of 0 for the target below shows that it
  // was not followed.
  server.on("GET", "/api/moved", testing_support::redirect_answer("/api/target"));
  server.on("GET", "/api/empty", testing_support::empty_answer(200));
  // The lambda is called on the spot, so the route gets a finished Answer and not a handler.
  server.on("GET", "/api/html", [] {
    Answer a = testing_support::empty_answer(500);
    a.body = "<html>proxy error</html>";
    return a;
  }());
  const Client c = client_for(server.url());

  const ServerReply cookies = *get_json(c, "/api/cookies");
  EXPECT_EQ(cookies.status, 200);
  EXPECT_EQ(cookies.set_cookies,
            (std::vector<std::string>{"a=1; Path=/", "orvo_session=s; HttpOnly"}));
  EXPECT_EQ(json::to_compact_text(cookies.json), R"({"ok":1})");

  const ServerReply moved = *get_json(c, "/api/moved");
  EXPECT_EQ(moved.status, 302);
  EXPECT_EQ(server.count("GET", "/api/target"), 0u);

  const ServerReply empty = *get_json(c, "/api/empty");
  EXPECT_EQ(empty.status, 200);
  EXPECT_TRUE(empty.json.is_null());

  const ServerReply html = *get_json(c, "/api/html");
  EXPECT_EQ(html.status, 500);
  EXPECT_TRUE(html.json.is_null());
}

TEST(ClientReplies, CutOrOversizedSuccessIsAFailureButAnErrorBodyReadsAsNull) {
  TestServer server;
  const std::string cut_body = R"({"jobs":[1,2,3]})";
  // Five bytes of the body arrive, which is {"job, and then the connection ends short of the
  // announced length.
  server.on("GET", "/api/cut-ok", testing_support::cut_answer(cut_body, 5));
  server.on("GET", "/api/cut-error",
            testing_support::with_status(testing_support::cut_answer(cut_body, 5), 500));
  // One byte past the limit: 67108864 + 1. The pair with status 503 shows that the same body is no
  // failure on an error status.
  server.on("GET", "/api/big-ok", testing_support::sized_answer(kReplyLimit + 1));
  server.on("GET", "/api/big-error",
            testing_support::with_status(testing_support::sized_answer(kReplyLimit + 1), 503));
  // The two big answers carry 64 MiB each, hence a longer time limit than the helper's default of
  // 10 seconds.
  const Client c = client_for(server.url(), std::nullopt, 60);

  struct Case {
    const char* path;
    std::optional<FailureKind> failure;
    uint16_t status = 0;
  };
  const Case cases[] = {
      {"/api/cut-ok", FailureKind::Cut},
      {"/api/cut-error", std::nullopt, 500},
      {"/api/big-ok", FailureKind::TooLarge},
      {"/api/big-error", std::nullopt, 503},
  };
  for (const Case& k : cases) {
    const Sent sent = get(c, k.path);
    // A case that names no failure expects a reply, so the two sides are opposites.
    ASSERT_EQ(sent.has_value(), !k.failure) << k.path;
    if (k.failure) {
      EXPECT_EQ(sent.error().kind, *k.failure) << k.path;
      continue;
    }
    EXPECT_EQ(sent->status, k.status) << k.path;
    EXPECT_TRUE(sent->json.is_null()) << k.path;
  }

  // Through get_json the same cut body becomes the connect error, with the transport text as its
  // cause after the colon.
  const auto err = get_json(c, "/api/cut-ok");
  ASSERT_FALSE(err.has_value());
  EXPECT_TRUE(
      err.error().render().starts_with("서버(" + server.url() + ")에 연결하지 못했습니다: "))
      << err.error().render();
}

TEST(ClientReplies, StatusMapping) {
  // "want" has three forms for an error: the text itself, "login" for the long login message, or a
  // bare status that stands for the generic message.
  struct Case {
    uint16_t status;
    const char* body;
    const char* want;  // the error text, or the JSON of a success
    ErrorKind kind = ErrorKind::Plain;
  };
  // Left open at the end; the loop adds the status and the closing parenthesis.
  const char* generic = "서버가 오류로 답했습니다(응답 코드 ";
  const std::string login = "로그인이 필요합니다. `orvo login <서버 주소>` 로 다시 로그인하십시오.";
  // The 409 rows show that the reason picks the kind while a non-empty "error" picks the text. The
  // reason "ask_closed" means nothing on a 400, and an "error" that is a number is ignored.
  const Case cases[] = {
      {200, R"({"a":1})", R"({"a":1})"},
      {204, "", "null"},
      {302, "{}", "302"},
      {302, R"({"error":"옮겼습니다"})", "옮겼습니다"},
      {409, R"({"error":"","detail":{"reason":"ask_closed"}})", "이미 응답했거나 닫힌 카드입니다",
       ErrorKind::AskClosed},
      {409, R"({"error":"늦었습니다","detail":{"reason":"ask_closed"}})", "늦었습니다",
       ErrorKind::AskClosed},
      {409, R"({"detail":{"reason":"stale"}})", "409"},
      {409, R"({"error":"충돌","detail":{"reason":"stale"}})", "충돌"},
      {400, R"({"detail":{"reason":"ask_closed"}})", "400"},
      {401, R"({"error":"세션 없음"})", "login", ErrorKind::SessionGone},
      {401, R"({"detail":{"reason":"expired"}})", "login", ErrorKind::SessionGone},
      {403, R"({"error":"권한이 없습니다"})", "권한이 없습니다"},
      {404, R"({"error":5})", "404"},
      {500, "<html>", "500"},
  };
  for (const Case& c : cases) {
    ServerReply reply;
    reply.status = c.status;
    // A body that does not parse leaves the JSON null, the same state that send produces for it.
    if (auto v = json::parse(c.body)) reply.json = *v;
    const auto r = check_status(std::move(reply));
    if (c.status < 300) {
      ASSERT_TRUE(r.has_value()) << c.body;
      EXPECT_EQ(json::to_compact_text(*r), c.want);
      continue;
    }
    ASSERT_FALSE(r.has_value()) << c.status << " " << c.body;
    std::string want = c.want;
    // For example "302" becomes "서버가 오류로 답했습니다(응답 코드 302)".
    if (want == "login")
      want = login;
    else if (std::isdigit(static_cast<unsigned char>(want[0])))
      want = generic + want + ")";
    EXPECT_EQ(r.error().render(), want) << c.status << " " << c.body;
    EXPECT_EQ(r.error().kind(), c.kind) << c.status << " " << c.body;
  }
}

TEST(ClientTransport, FailuresAreToldApartByKind) {
  const Client refused =
      client_for("http://127.0.0.1:" + std::to_string(testing_support::refused_port()));
  const Sent a = get(refused, "/api/x");
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error().kind, FailureKind::ConnectFailed);
  const auto err = get_json(refused, "/api/x");
  ASSERT_FALSE(err.has_value());
  // message() is the outer text alone, and root() below holds the cause that came from the
  // transport.
  EXPECT_EQ(err.error().message(), "서버(" + refused.server + ")에 연결하지 못했습니다");
  EXPECT_FALSE(err.error().root().empty());

  // The path picks the misbehaviour. The default answer announces 10 bytes and sends 2, so the
  // body ends early.
  RawServer raw([](const RawRequest& r) {
    if (r.request_line().find("/reset") != std::string::npos)
      return RawAnswer{"", RawAnswer::Act::Reset};
    if (r.request_line().find("/hang") != std::string::npos)
      return RawAnswer{"", RawAnswer::Act::Hang};
    return RawAnswer{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}"};
  });
  // One second keeps the hanging request short; the bound of 5 seconds further down leaves room
  // for a slow machine.
  const Client c = client_for(raw.url(), std::nullopt, 1);
  const Sent reset = get(c, "/api/reset");
  ASSERT_FALSE(reset.has_value());
  // A reset may be seen as a reset or as a connection that just ended, so both kinds pass.
  EXPECT_TRUE(reset.error().kind == FailureKind::Reset || reset.error().kind == FailureKind::Cut)
      << reset.error().text;
  const Sent short_body = get(c, "/api/short");
  ASSERT_FALSE(short_body.has_value());
  EXPECT_EQ(short_body.error().kind, FailureKind::Cut);
  const auto start = std::chrono::steady_clock::now();
  const Sent hang = get(c, "/api/hang");
  ASSERT_FALSE(hang.has_value());
  EXPECT_EQ(hang.error().kind, FailureKind::Timeout);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ClientTransport, TlsIsCheckedAgainstTheTrustedAuthority) {
  TestServer server({.tls = true});
  server.on("GET", "/api/me", testing_support::json_answer(R"({"login_id":"kim"})"));
  // Not const, because ca_file is set between the two requests.
  Client c = client_for(server.url());
  ASSERT_TRUE(c.server.starts_with("https://"));
  const Sent untrusted = get(c, "/api/me");
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_EQ(untrusted.error().kind, FailureKind::Tls);

  // The same Client succeeds once it knows the authority, so the setting takes effect on the next
  // request and not just when a client is built.
  c.agent.ca_file = server.ca_file();
  const Sent trusted = get(c, "/api/me");
  ASSERT_TRUE(trusted.has_value()) << trusted.error().text;
  EXPECT_EQ(json::to_compact_text(trusted->json), R"({"login_id":"kim"})");
}

TEST(ClientTransport, RequestsOfAllThreadsKeepOneConnectionToTheServer) {
  for (const bool tls : {false, true}) {
    TestServer server({.tls = tls});
    server.on("GET", "/api/me", testing_support::json_answer(R"({"login_id":"kim"})"));
    server.on("POST", "/api/runs", testing_support::json_answer("{}"));
    Client c = client_for(server.url());
    c.agent.ca_file = server.ca_file();
    ASSERT_TRUE(get(c, "/api/me").has_value());
    ASSERT_TRUE(post(c, "/api/runs", json::Value()).has_value());
    // Starts as a failure, so the assertion below passes only if the thread stored a reply.
    Sent last = std::unexpected(TransportFailure{});
    // Joined at once, so the requests follow one another and a single connection can serve them
    // all.
    std::thread([&] { last = get(c, "/api/me"); }).join();
    ASSERT_TRUE(last.has_value()) << last.error().text;
    EXPECT_EQ(json::to_compact_text(last->json), R"({"login_id":"kim"})");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    // The port on the client's side identifies the connection: equal ports mean that it was used
    // again, also from the other thread.
    EXPECT_EQ(seen[1].remote_port, seen[0].remote_port) << "tls " << tls;
    EXPECT_EQ(seen[2].remote_port, seen[0].remote_port) << "tls " << tls;
  }
}

// An answer that lets the connection stay open.
std::string kept_answer(const std::string& body) {
  // HTTP/1.1 keeps a connection open by default, and the length marks the end of the body without
  // closing it.
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(ClientTransport, AConnectionTheServerClosedIsOpenedAgain) {
  // Each answer lets the connection stay open, then the server closes it.
  RawServer raw(
      [](const RawRequest& r) { return RawAnswer{kept_answer(r.body.empty() ? "[1]" : r.body)}; });
  const Client c = client_for(raw.url());
  // GET must yield "[1]" and POST its own body, so an answer that belongs to an earlier request
  // would show.
  for (int i = 0; i < 3; ++i) {
    const Sent got = get(c, "/api/x");
    ASSERT_TRUE(got.has_value()) << i << " " << got.error().text;
    EXPECT_EQ(json::to_compact_text(got->json), "[1]");
    // Waits until the server has closed, so the next request meets a dead connection and not one
    // about to close. The counts run 1, 2, then 3, 4, then 5, 6.
    ASSERT_TRUE(raw.wait_closed(2 * i + 1, std::chrono::seconds(30)));
    const Sent posted = post(c, "/api/y", json::Value(int64_t{i}));
    ASSERT_TRUE(posted.has_value()) << i << " " << posted.error().text;
    EXPECT_EQ(json::to_compact_text(posted->json), std::to_string(i));
    ASSERT_TRUE(raw.wait_closed(2 * i + 2, std::chrono::seconds(30)));
  }
  // Three rounds of two requests: reopening a connection sent none of them twice.
  EXPECT_EQ(raw.requests().size(), 6u);
}

TEST(ClientTransport, ARequestWithABodyIsNotSentAgainWhenAKeptConnectionDies) {
  // The server answers the first request on a connection it keeps, reads the
  // second and closes without an answer, and answers the third in full. The
  // server may have acted on what it read: a body goes once, and the request
  // fails; a GET is sent again on a new connection.
  struct Case {
    std::string_view method;
    bool answered;
    // Counts the first GET too: 3 is the first, the unanswered second and its repeat; 2 means that
    // there was no repeat.
    size_t requests;
  };
  for (const Case& k : {Case{"GET", true, 3}, Case{"POST", false, 2}, Case{"PUT", false, 2}}) {
    // Declared before the server, whose handler holds a reference to it, so it outlives the
    // server.
    int seen = 0;
    RawServer raw([&seen](const RawRequest&) {
      ++seen;
      if (seen == 1) return RawAnswer{kept_answer("[1]"), RawAnswer::Act::Keep};
      // An empty answer closes the connection after the request has been read.
      if (seen == 2) return RawAnswer{""};
      return RawAnswer{kept_answer("[3]")};
    });
    const Client c = client_for(raw.url());
    ASSERT_TRUE(get(c, "/api/first").has_value());
    std::optional<RawBody> body;
    if (k.method != "GET") body = RawBody{"{\"job_id\":7}", "application/json"};
    const auto second = request(c, k.method, "/api/second", "application/json", body, 1 << 20);
    EXPECT_EQ(second.has_value(), k.answered) << k.method;
    if (second) {
      EXPECT_EQ(second->body, "[3]");
    }
    const auto seen_requests = raw.requests();
    ASSERT_EQ(seen_requests.size(), k.requests) << k.method;
    EXPECT_EQ(seen_requests[1].request_line(), std::string(k.method) + " /api/second HTTP/1.1");
    if (body) {
      // The body had arrived complete before the close, which is the case where sending it again
      // could act twice.
      EXPECT_EQ(seen_requests[1].body, body->bytes);
    }
  }
}

TEST(ClientTransport, TheConnectionsCloseWhenTheLastCopyOfTheClientGoes) {
  RawServer raw([](const RawRequest&) {
    return RawAnswer{kept_answer("[1]"), RawAnswer::Act::Keep};
  });
  {
    const Client c = client_for(raw.url());
    {
      // The copy makes the first request and goes away; the connection has to survive in the pool
      // that c shares.
      const Client copy = c;
      ASSERT_TRUE(get(copy, "/api/x").has_value());
    }
    ASSERT_TRUE(get(c, "/api/x").has_value());
    EXPECT_EQ(raw.requests().size(), 2u);
    // Waiting 0 seconds asks whether a connection has closed by now.
    EXPECT_FALSE(raw.wait_closed(1, std::chrono::seconds(0)));
  }
  EXPECT_TRUE(raw.wait_closed(1, std::chrono::seconds(30)));
}

TEST(ClientTransport, OneClientServesManyThreads) {
  TestServer server;
  // The route is a pattern, and captures[0] is the number, which the answer returns.
  server.on("GET", "/api/n/(\\d+)", [](const testing_support::SeenRequest& r) {
    return testing_support::json_answer("[" + r.captures[0] + "]");
  });
  const Client c = client_for(server.url());
  std::vector<std::thread> threads;
  std::atomic<int> right{0};
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        // Gives each request its own number, 0 to 4 for the first thread and 70 to 74 for the
        // last, so an answer delivered to the wrong thread is not counted.
        const std::string n = std::to_string(t * 10 + i);
        const Sent s = get(c, "/api/n/" + n);
        if (s && json::to_compact_text(s->json) == "[" + n + "]") ++right;
      }
    });
  }
  for (auto& t : threads) t.join();
  // 8 threads with 5 requests each.
  EXPECT_EQ(right.load(), 40);
}

TEST(SafeApiUrl, KeepsRequestsOnTheServersApi) {
  const Client c = client_for("http://127.0.0.1:8080");
  EXPECT_EQ(safe_api_url(c, "/api/runs/7/stream?after=3"),
            "http://127.0.0.1:8080/api/runs/7/stream?after=3");
  EXPECT_EQ(safe_api_url(c, "/api/"), "http://127.0.0.1:8080/api/");
  for (const char* path : {"/api", "/ap/x", "@host/api/x", "/apix/y", "/api/x y", "/api/../admin",
                           "/api/./x", "/api/a/%2E%2e/b", "/api/a/..", "//evil/api/x", ""}) {
    const auto r = safe_api_url(c, path);
    ASSERT_FALSE(r.has_value()) << path;
    EXPECT_EQ(r.error().render(), "보낼 수 없는 주소입니다") << path;
  }
  // The server's own path must stay in front of the API path.
  const Client below = client_for("https://host.example/base");
  EXPECT_EQ(safe_api_url(below, "/api/x"), "https://host.example/base/api/x");
}

TEST(ClientStream, ReadsTheBodyAsItArrives) {
  TestServer server;
  Answer events;
  events.content_type = "text/event-stream";
  events.chunks = {"data: 1\n\n", "data: 2\n\n", "data: 3\n\n"};
  events.chunk_delay = std::chrono::milliseconds(20);
  server.on("GET", "/api/runs/7/stream", events);
  const Client c = client_for(server.url(), "orvo_session=s");

  auto stream = open_stream(c, "/api/runs/7/stream?after=1", "text/event-stream");
  ASSERT_TRUE(stream.has_value()) << stream.error().render();
  EXPECT_EQ(stream->status, 200);
  std::string all;
  // Smaller than an event on purpose: the 27 bytes take at least 7 reads, so events are split and
  // must join up again.
  char buf[4];
  while (true) {
    const auto n = stream->body->read(buf, sizeof buf);
    ASSERT_TRUE(n.has_value()) << n.error().render();
    // A read of 0 bytes is the regular end; a cut shows as an error, as the next test checks.
    if (*n == 0) break;
    all.append(buf, *n);
  }
  EXPECT_EQ(all, "data: 1\n\ndata: 2\n\ndata: 3\n\n");
  const auto seen = server.requests("GET", "/api/runs/7/stream");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/runs/7/stream?after=1");
  EXPECT_EQ(seen[0].header("Accept"), "text/event-stream");
  EXPECT_EQ(seen[0].header("Origin"), server.url());
  EXPECT_EQ(seen[0].header("Cookie"), "orvo_session=s");

  // Fails on the path alone, before a request is made.
  EXPECT_EQ(open_stream(c, "/other", "text/event-stream").error().render(),
            "보낼 수 없는 주소입니다");
}

TEST(ClientStream, CutStreamIsAnErrorNotAnEnd) {
  TestServer server;
  // Nine bytes are exactly the first event with its blank line, so the data that arrived looks
  // complete and only the read result tells that more was due.
  server.on("GET", "/api/s", testing_support::cut_answer("data: 1\n\ndata: 2\n\n", 9));
  auto stream = open_stream(client_for(server.url()), "/api/s", "text/event-stream");
  ASSERT_TRUE(stream.has_value());
  std::string all;
  char buf[64];
  // Lives outside the loop because the outcome of the last read is checked afterwards.
  Result<size_t> n;
  while ((n = stream->body->read(buf, sizeof buf)) && *n > 0) all.append(buf, *n);
  EXPECT_EQ(all, "data: 1\n\n");
  EXPECT_FALSE(n.has_value());
}

TEST(ClientGeneralRequest, ChecksMethodAndLimit) {
  TestServer server;
  server.on("PUT", "/api/file", [](const testing_support::SeenRequest& r) {
    Answer a;
    a.content_type = "text/plain";
    // Echoes the body and its type, which shows from the reply that both were sent.
    a.body = "got " + r.body + " as " + r.header("Content-Type");
    return a;
  });
  const Client c = client_for(server.url());
  const auto ok = request(c, "PUT", "/api/file", "*/*", RawBody{"abc", "text/plain"}, 100);
  ASSERT_TRUE(ok.has_value()) << ok.error().render();
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "got abc as text/plain");
  EXPECT_EQ(ok->content_type, "text/plain");
  // The answer "got abc as text/plain" has 21 bytes and passes a limit of 5.
  EXPECT_EQ(request(c, "PUT", "/api/file", "*/*", RawBody{"abc", "text/plain"}, 5).error().render(),
            "응답이 너무 크거나 중간에 끊겼습니다");
  EXPECT_EQ(request(c, "put", "/api/file", "*/*", std::nullopt, 100).error().render(),
            "보낼 수 없는 방식입니다: put");
}

class RequireLogin : public testing::Test {
 protected:
  testing_support::TempDir dir;
  // Must follow dir, since members are initialised in order and this one uses its path. It points
  // the session store at the temporary directory for the length of a test.
  os::test_support::ScopedEnv env{{{"ORVO_CONFIG_DIR", dir.path()}}};
  void save(const std::string& server, bool insecure) {
    // The fifth field is the consent to plain http, the one value besides the server that the
    // cases vary.
    ASSERT_TRUE(
        save_session({server, "orvo_session=c", "u", 1, insecure, std::nullopt}).has_value());
  }
  // The error text, or "ok" and what went to standard error.
  std::string outcome() {
    testing::internal::CaptureStderr();
    const auto r = require_login(15);
    // Ends the capture before the early return, so a failed login does not leave standard error
    // captured for the next call.
    const std::string err = testing::internal::GetCapturedStderr();
    if (!r) return r.error().render();
    EXPECT_EQ(r->client.cookie, "orvo_session=c");
    EXPECT_EQ(r->client.agent.timeout_seconds, 15);
    return "ok" + err;
  }
};

TEST_F(RequireLogin, NeedsASessionAndConsentForPlainHttp) {
  // Nothing has been saved yet, so this is the case without a session; each save below then
  // replaces the stored one.
  EXPECT_EQ(outcome(), "로그인하지 않았습니다. 먼저 `orvo login <서버 주소>` 를 실행하십시오");
  save("http://127.0.0.1:8080", false);
  EXPECT_EQ(outcome(), "ok");
  save("https://remote.example", false);
  EXPECT_EQ(outcome(), "ok");
  save("http://10.0.0.5", false);
  EXPECT_EQ(outcome(), plain_http_message("http://10.0.0.5"));
  save("http://10.0.0.5", true);
  // With consent the login works, but the warning still goes to standard error, followed by a line
  // end.
  EXPECT_EQ(outcome(), "ok" + plain_http_warning("http://10.0.0.5") + "\n");
}

TEST(ClientErrors, RecognisableKindsAndTexts) {
  const Error gone = session_gone("https://s.example");
  EXPECT_TRUE(gone.is(ErrorKind::SessionGone));
  EXPECT_EQ(gone.render(),
            "로그인 세션이 끝났습니다. `orvo login https://s.example` 로 다시 로그인한 뒤 "
            "연결하십시오.");
  // A given message replaces the default text whole, including the server address.
  EXPECT_EQ(session_gone("https://s", "끝").render(), "끝");
  EXPECT_EQ(update_info_error(Error("inner")).render(), "서버의 업데이트 정보를 읽지 못했습니다");
}

TEST(PromptLine, TrimsAndReportsTheEndOfInput) {
  // The "\r" stays in the line that getline returns and goes in the trim with the spaces.
  std::istringstream in("  kim \r\n");
  std::ostringstream out;
  EXPECT_EQ(prompt_line("아이디: ", in, out), "kim");
  EXPECT_EQ(out.str(), "아이디: ");
  // The single line was used up by the first call, so the second meets the end of input.
  EXPECT_EQ(prompt_line("again: ", in, out).error().render(), "입력이 끝났습니다");
}

}  // namespace
}  // namespace orvo::client
