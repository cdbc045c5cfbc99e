/*
 * Runs whole HTTPS requests against local servers to check certificate trust, the Host value,
 * stream ends and the handshake deadline. All tests but the first go through ToLoopback, which
 * redirects the connection but leaves the URL's host in place for the certificate check.
 * Authorities trusted along the way stay in the process-wide configuration, so later tests in the
 * same process see them too.
 */
#include "web/http/tls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "testing/fixed_server.h"
#include "testing/process.h"
#include "testing/raw_server.h"
#include "testing/server.h"
#include "testing/tls.h"
#include "web/http/exchange.h"
#include "web/http/test_support.h"

namespace web::http {
namespace {

using testing_support::FixedServer;
using testing_support::TestServer;

// A server whose authority this process was told to trust.
std::unique_ptr<TestServer> trusted_server() {
  auto server = std::make_unique<TestServer>(testing_support::ServerOptions{.tls = true});
  if (!trust_authority_for_tests(testing_support::read_file(server->ca_file()))) return nullptr;
  server->on("GET", "/x", testing_support::json_answer(R"({"tls":true})"));
  return server;
}

TEST(Tls, TrustedAuthorityThroughTheFetchConnector) {
  const auto server = trusted_server();
  ASSERT_TRUE(server);
  NetSettings direct;
  direct.rules.hosts = {"127.0.0.1"};
  // This overload gets settings instead of a connector, so the URL has to carry the server's real
  // port.
  const auto got = request(direct, get_request(server->url() + "/x?q"));
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, R"({"tls":true})");
  EXPECT_EQ(server->requests().at(0).target, "/x?q");
  EXPECT_EQ(server->requests().at(0).header("Host"), "127.0.0.1:" + std::to_string(server->port()));
}

TEST(Tls, HostValueOmitsOnlyTheDefaultPort) {
  const auto server = trusted_server();
  ASSERT_TRUE(server);
  // 80 is the default for http, not https, so it has to stay in the Host value. Thanks to
  // ToLoopback nothing needs to listen on 443, 8443 or 80.
  for (const auto& [url, host] : {std::pair{"https://localhost/x", "localhost"},
                                  std::pair{"https://localhost:8443/x", "localhost:8443"},
                                  std::pair{"https://localhost:80/x", "localhost:80"}}) {
    ToLoopback to(server->port());
    const auto got = request(to, get_request(url));
    ASSERT_TRUE(got.has_value()) << url << ": " << got.error().message();
    EXPECT_EQ(server->requests().back().header("Host"), host);
  }
}

TEST(Tls, RefusesCertificatesItCannotTrust) {
  const auto self_signed = testing_support::make_self_signed_certificate({"127.0.0.1"});
  FixedServer untrusted(
      {.answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", .tls = &self_signed});
  ToLoopback to_untrusted(untrusted.port());
  const std::string refused = error_of(request(to_untrusted, get_request("https://127.0.0.1/")));
  EXPECT_TRUE(refused.starts_with("127.0.0.1 의 인증서를 믿을 수 없다: ")) << refused;

  // A trusted authority, but the certificate names other hosts.
  const auto server = trusted_server();
  ASSERT_TRUE(server);
  ToLoopback to_trusted(server->port());
  const std::string other = error_of(request(to_trusted, get_request("https://other.test/x")));
  EXPECT_TRUE(other.starts_with("other.test 의 인증서를 믿을 수 없다: ")) << other;
  // The name check fails during the handshake, before a request could be sent.
  EXPECT_TRUE(server->requests().empty());
}

TEST(Tls, PeerClosingWithoutItsAlertEndsABodyWithoutLength) {
  const auto cert = testing_support::make_test_certificate({"127.0.0.1"});
  ASSERT_TRUE(trust_authority_for_tests(cert.ca_pem));
  // Without Content-Length the body runs until the connection ends, so a missing close alert, an
  // UnexpectedEof from the TLS stream, has to count as the end as well.
  for (const bool alert : {true, false}) {
    FixedServer server(
        {.answer = "HTTP/1.1 200 OK\r\n\r\nhello", .tls = &cert, .close_notify = alert});
    ToLoopback to(server.port());
    const auto got = request(to, get_request("https://127.0.0.1/"));
    ASSERT_TRUE(got.has_value()) << "alert " << alert << ": " << got.error().message();
    EXPECT_EQ(got->body, "hello");
  }
  // Where a length was announced, ending early stays an error.
  FixedServer cut({.answer = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
                   .tls = &cert,
                   .close_notify = false});
  // Three of the ten announced bytes arrive, so the same missing alert now means a truncated body.
  ToLoopback to(cut.port());
  const std::string error = error_of(request(to, get_request("https://127.0.0.1/")));
  EXPECT_TRUE(error.starts_with("응답을 읽지 못했다: ")) << error;
}

TEST(Tls, SilentPeerFailsTheHandshakeAtTheDeadline) {
  testing_support::RawServer silent(
      [](const testing_support::RawRequest&) { return testing_support::RawAnswer{""}; });
  ToLoopback to(silent.port());
  const auto budget = std::chrono::milliseconds(300);
  const auto start = Clock::now();
  // The 7 in the message matches get_request's timeout_s; the wait itself is bound by the 300 ms
  // budget.
  EXPECT_EQ(error_of(request(to, get_request("https://a.test/", budget))), "7초 안에 답이 없었다");
  // start is taken before get_request computes the deadline, so the elapsed time falls short of
  // the budget only if the request gave up early.
  EXPECT_GE(Clock::now() - start, budget);
}

}  // namespace
}  // namespace web::http
