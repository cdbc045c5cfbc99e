#include "web/proxy/egress.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "testing/process.h"
#include "testing/raw_server.h"
#include "testing/tinyproxy.h"
#include "web/net/test_resolver.h"

namespace browser::proxy {
namespace {

using testing_support::RawAnswer;
using testing_support::RawRequest;
using testing_support::RawServer;
using web::net::IpAddress;

std::string forbidden(const std::string& reason) {
  const std::string body = "orvo: " + reason + "\n";
  return "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The egress proxy on a loopback port, served on a thread until the test ends.
class Proxy {
 public:
  explicit Proxy(Egress egress) : proxy_(LoopbackProxy::start(std::move(egress)).value()) {}
  uint16_t port() const { return proxy_->port(); }

  // Sends the bytes and gives all that comes back until the proxy closes.
  // The sending side is ended first unless a relay is to carry the answer
  // (a proxy further on may take the end of one direction for the end of
  // both).
  std::string exchange(std::string_view bytes, bool end_input = true) const {
    auto s =
        web::net::connect_tcp({*IpAddress::parse("127.0.0.1"), port()}, std::chrono::seconds(10))
            .value();
    web::net::set_receive_timeout(s.fd(), std::chrono::seconds(60));
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::send(s.fd(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (end_input) ::shutdown(s.fd(), SHUT_WR);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(s.fd(), buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  std::unique_ptr<LoopbackProxy> proxy_;
};

Egress rules_form(std::vector<std::string> hosts, std::optional<std::string> upstream = {}) {
  return Egress{host::WebRules{std::move(hosts), {}, false}, std::move(upstream)};
}

TEST(EgressProxy, RefusesWhatTheListDoesNotName) {
  const Proxy proxy(rules_form({"docs.test:443", "*.corp.test:8443"}));
  EXPECT_EQ(proxy.exchange("CONNECT a.test:443 HTTP/1.1\r\nHost: a.test:443\r\n\r\n"),
            forbidden("a.test:443 는 허용한 주소가 아니다"));
  EXPECT_EQ(proxy.exchange("CONNECT git.corp.test HTTP/1.1\r\n\r\n"),
            forbidden("git.corp.test:443 는 허용한 주소가 아니다"));
  EXPECT_EQ(proxy.exchange("GET http://docs.test:8080/x HTTP/1.1\r\n\r\n"),
            forbidden("docs.test:8080 는 허용한 주소가 아니다"));
  // Even a listed host is never this computer.
  const Proxy loopback(rules_form({"127.0.0.1"}));
  EXPECT_EQ(loopback.exchange("CONNECT 127.0.0.1:443 HTTP/1.1\r\n\r\n"),
            forbidden("127.0.0.1 는 열 수 없는 주소다(이 컴퓨터 자신·링크 로컬)"));
  EXPECT_EQ(Proxy(rules_form({})).exchange("CONNECT docs.test:443 HTTP/1.1\r\n\r\n"),
            forbidden("docs.test:443 는 허용한 주소가 아니다"));
}

TEST(EgressProxy, MalformedRequests) {
  const Proxy proxy(rules_form({"a.test"}));
  std::string many_headers = "GET http://b.test/ HTTP/1.1\r\n";
  for (int i = 0; i < 101; ++i) many_headers += "X-N: " + std::to_string(i) + "\r\n";
  struct Case {
    std::string request;
    std::string answer;  // "" : closed unanswered
  };
  const Case cases[] = {
      {"GET /index.html HTTP/1.1\r\nHost: a.test\r\n\r\n", forbidden("http 주소만 받는다")},
      {"GET ftp://a.test/ HTTP/1.1\r\n\r\n", forbidden("http 주소만 받는다")},
      {"CONNECT [::1 HTTP/1.1\r\n\r\n", forbidden("주소 모양이 이상하다")},
      {"CONNECT a.test:99999 HTTP/1.1\r\n\r\n", forbidden("주소 모양이 이상하다")},
      {"GET http://a.test/\r\n\r\n", ""},
      {"GET http://a.test/" + std::string(8200, 'a') + " HTTP/1.1\r\n\r\n", ""},
      {"GET http://a.test/ HTTP/1.1\r\nHost: a.test", ""},
      // 101 header lines are taken (then b.test is refused), 102 are not.
      {many_headers + "\r\n", forbidden("b.test:80 는 허용한 주소가 아니다")},
      {many_headers + "X-N: 101\r\n\r\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(proxy.exchange(c.request), c.answer) << c.request;
}

// Relaying needs a target that is not this computer: an upstream proxy on
// loopback stands in for the network.
class ThroughUpstream : public ::testing::Test {
 protected:
  testing_support::Tinyproxy upstream_;
  RawServer server_{[](const RawRequest& r) {
    return RawAnswer{testing_support::raw_http_answer(200, "saw " + r.request_line())};
  }};
  std::string site_ = "127.0.0.1:" + std::to_string(server_.port());
  Proxy proxy_{rules_form({site_}, upstream_.url())};
};

TEST_F(ThroughUpstream, ConnectPassesOnWhatCameBehindTheHead) {
  // What a client sends right behind its CONNECT (a TLS hello, here a
  // request) reaches the target before the relay starts.
  const std::string out = proxy_.exchange("CONNECT " + site_ + " HTTP/1.1\r\nHost: " + site_ +
                                              "\r\n\r\nGET /inside HTTP/1.1\r\nHost: x\r\n\r\n",
                                          false);
  EXPECT_EQ(out, "HTTP/1.1 200 Connection Established\r\n\r\n" +
                     testing_support::raw_http_answer(200, "saw GET /inside HTTP/1.1"));
}

TEST_F(ThroughUpstream, PlainRequestsLoseOnlyTheProxyHeaders) {
  const std::string out =
      proxy_.exchange("POST http://" + site_ + "?q=1 HTTP/1.1\r\nHost: " + site_ +
                          "\r\nproxy-AUTHORIZATION: Basic eDp5\r\n"
                          "X-First: 1\r\nPROXY-Connection: keep-alive\r\n"
                          "Content-Length: 4\r\nX-Last:  two \r\n\r\nbody",
                      false);
  EXPECT_EQ(out, testing_support::raw_http_answer(200, "saw POST /?q=1 HTTP/1.1"));
  ASSERT_EQ(server_.requests().size(), 1u);
  const RawRequest seen = server_.requests()[0];
  EXPECT_EQ(seen.head, "POST /?q=1 HTTP/1.1\r\nHost: " + site_ +
                           "\r\nX-First: 1\r\nContent-Length: 4\r\nX-Last:  two "
                           "\r\nConnection: close");
  EXPECT_EQ(seen.body, "body");
}

TEST_F(ThroughUpstream, APlainRequestIsTheOnlyOneOnItsConnection) {
  // The relay carries what follows to this one target: a request for
  // another host (or for this one in absolute form) must not come after it.
  const std::string request_line = "GET http://" + site_ + "/ HTTP/1.1\r\nHost: " + site_;
  const struct {
    std::string headers;
    std::string sent_on;
  } cases[] = {
      {"\r\nConnection: keep-alive\r\nKeep-Alive: timeout=5", "\r\nConnection: close"},
      {"\r\nconnection: Keep-Alive, TE\r\nTE: trailers", "\r\nTE: trailers\r\nConnection: close"},
      // An upgrade stays with its target: nothing is changed.
      {"\r\nConnection: keep-alive, Upgrade\r\nUpgrade: websocket",
       "\r\nConnection: keep-alive, Upgrade\r\nUpgrade: websocket"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    proxy_.exchange(request_line + cases[i].headers + "\r\n\r\n", false);
    ASSERT_EQ(server_.requests().size(), i + 1) << cases[i].headers;
    EXPECT_EQ(server_.requests()[i].head, "GET / HTTP/1.1\r\nHost: " + site_ + cases[i].sent_on);
  }
}

// The browser's guard: the fetch's own address policy over rules that each
// connection reads afresh.
TEST(AddressForm, ListedHostsMayBeLoopbackOthersOnlyPublic) {
  RawServer server{[](const RawRequest& r) {
    return RawAnswer{testing_support::raw_http_answer(200, "saw " + r.request_line())};
  }};
  const std::string port = std::to_string(server.port());
  web::net::ScriptedResolver dns;
  dns.add("site.test", {"127.0.0.1"});
  dns.add("other.test", {"127.0.0.1"});
  dns.add("127.0.0.1", {"127.0.0.1"});
  dns.add("intra.test", {"10.1.2.3"});
  const AddressPolicy policy;
  policy.rules->set(host::WebRules{{}, {"site.test:" + port}, true});
  const Proxy proxy(Egress{policy, std::nullopt, &dns});
  const std::string local =
      "사내망·이 컴퓨터 주소라 열지 않는다. 관리자가 정책 web.hosts 에 적은 주소만 연다";

  EXPECT_EQ(proxy.exchange("GET http://site.test:" + port + "/a?q=1 HTTP/1.1\r\n\r\n", false),
            testing_support::raw_http_answer(200, "saw GET /a?q=1 HTTP/1.1"));
  const struct {
    std::string request;
    std::string reason;
  } refused[] = {
      {"GET http://other.test:" + port + "/ HTTP/1.1", "other.test 는 " + local},
      {"CONNECT 127.0.0.1:" + port + " HTTP/1.1", "127.0.0.1 는 " + local},
      {"CONNECT site.test:1 HTTP/1.1", "site.test 는 " + local},
      {"GET http://intra.test/ HTTP/1.1", "intra.test 는 " + local},
      {"GET http://nowhere.test/ HTTP/1.1", "nowhere.test 를 찾지 못했다(DNS)"},
  };
  for (const auto& c : refused)
    EXPECT_EQ(proxy.exchange(c.request + "\r\n\r\n"), forbidden(c.reason)) << c.request;

  // New rules hold from the next connection on.
  policy.rules->set(host::WebRules{{}, {"127.0.0.1:" + port}, true});
  EXPECT_EQ(proxy.exchange("GET http://site.test:" + port + "/ HTTP/1.1\r\n\r\n"),
            forbidden("site.test 는 " + local));
  EXPECT_EQ(proxy.exchange("GET http://127.0.0.1:" + port + "/b HTTP/1.1\r\n\r\n", false),
            testing_support::raw_http_answer(200, "saw GET /b HTTP/1.1"));
  ASSERT_EQ(server.requests().size(), 2u);
}

TEST(CheckBlockList, PathFormReadsItsFilesForEveryConnection) {
  const testing_support::TempDir dir;
  const std::string hosts = dir.write("hosts", " docker.test \n\nsite.test\n");
  web::net::ScriptedResolver dns;
  dns.add("docker.test", {"203.0.113.9", "172.17.0.1"});
  dns.add("site.test", {"192.168.5.5"});
  dns.add("new.test", {"172.18.0.2"});
  const auto attempt = [&](const std::string& block_file, const std::string& host) {
    const Egress egress{PolicyFiles{hosts, block_file}, std::nullopt, &dns};
    auto s = check_block_list(egress, host, 80);
    return s ? std::string("connected") : s.error().message();
  };
  const std::string unreadable = "서버 주소 차단 목록을 읽지 못해 모두 막는다";
  EXPECT_EQ(attempt(dir.file("missing"), "site.test"), unreadable);
  EXPECT_EQ(attempt(dir.write("comments", "# none yet\n"), "site.test"), unreadable);
  EXPECT_EQ(attempt(dir.write("bad", "172.17.0.0/16\ndocker0\n"), "site.test"), unreadable);

  const std::string block = dir.write("block", "172.16.0.0/12\n");
  EXPECT_EQ(attempt(block, "docker.test"),
            "docker.test 는 서버 자신의 주소(도커 호스트·도커 네트워크)라 열지 않는다");
  EXPECT_EQ(attempt(block, "new.test"), "new.test:80 는 허용한 주소가 아니다");
  dir.write("hosts", "new.test\n");
  EXPECT_EQ(attempt(block, "new.test"),
            "new.test 는 서버 자신의 주소(도커 호스트·도커 네트워크)라 열지 않는다");
  EXPECT_EQ(attempt(block, "site.test"), "site.test:80 는 허용한 주소가 아니다");
}

TEST(Serve, ErrorOnlyWhenItCannotListen) {
  const auto taken = web::net::listen_tcp({*IpAddress::parse("127.0.0.1"), 0}).value();
  const std::string at = "127.0.0.1:" + std::to_string(web::net::local_port(taken));
  const auto busy = serve(at, host::WebRules{});
  ASSERT_FALSE(busy);
  EXPECT_TRUE(busy.error().message().starts_with("프록시가 " + at + " 에서 기다리지 못했다: "))
      << busy.error().message();
  EXPECT_EQ(serve("1.2.3.4.5:80", host::WebRules{}).error().message(),
            "프록시가 기다릴 주소 모양이 이상하다: 1.2.3.4.5:80");
}

}  // namespace
}  // namespace browser::proxy
