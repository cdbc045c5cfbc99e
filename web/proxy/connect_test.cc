/*
 * Checks direct and tunnelled connections against raw servers on the loopback address, with names
 * answered by a scripted resolver. The servers' recorded requests show what reached a proxy, and
 * the resolver's list of asked names shows what was looked up and in which order. Error texts are
 * mostly compared whole, so a change of wording in the code under test has to be made here too.
 */
#include "web/proxy/connect.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "testing/raw_server.h"
#include "testing/server.h"
#include "web/net/test_resolver.h"

namespace browser::proxy {
namespace {

using testing_support::RawAnswer;
using testing_support::RawRequest;
using testing_support::RawServer;
using web::net::ScriptedResolver;

// Reads the address as IPv4, which fits the 127.0.0.x addresses these tests connect to.
int peer_port(const web::net::Socket& s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getpeername(s.fd(), reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// Reads until the other side closes, so it suits only a server that ends the connection after its
// answer.
std::string read_all(const web::net::Socket& s) {
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = ::read(s.fd(), buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

// The bytes are captured by copy because the handler is called after this function has returned.
RawServer answering(std::string bytes) {
  return RawServer([bytes](const RawRequest&) { return RawAnswer{bytes}; });
}

TEST(ConnectTarget, TriesEachAddressInTurn) {
  RawServer server = answering("");
  ScriptedResolver dns;
  // Nothing listens on 127.0.0.2 at the server's port: that connection is refused.
  dns.add("two.test", {"127.0.0.2", "127.0.0.1"});
  // The name has to be listed, since the policy refuses addresses of this computer otherwise.
  const host::WebRules rules{{"two.test"}, {}, false};
  const auto s =
      connect_target(rules, "two.test", static_cast<uint16_t>(server.port()), std::nullopt, dns);
  ASSERT_TRUE(s.has_value()) << s.error().message();
  EXPECT_EQ(peer_port(*s), server.port());
}

TEST(ConnectTarget, FailsWhenNoAddressConnects) {
  const auto port = static_cast<uint16_t>(testing_support::refused_port());
  ScriptedResolver dns;
  dns.add("down.test", {"127.0.0.2", "127.0.0.1"});
  const auto s = connect_target({{"down.test"}, {}, false}, "down.test", port, std::nullopt, dns);
  ASSERT_FALSE(s.has_value());
  // The error names the host and port asked for, not the addresses tried, and is the same for a
  // refusal as for a time-out.
  EXPECT_EQ(s.error().message(), "down.test:" + std::to_string(port) + " 에 연결하지 못했다(10초)");
}

TEST(ConnectTarget, BlankUpstreamMeansDirect) {
  RawServer server = answering("");
  ScriptedResolver dns;
  dns.add("here.test", {"127.0.0.1"});
  const auto s = connect_target({{"here.test"}, {}, false}, "here.test",
                                static_cast<uint16_t>(server.port()), "  \t", dns);
  ASSERT_TRUE(s.has_value()) << s.error().message();
  // The first name asked for is the target. With the blank text taken as a proxy, its address
  // could not have been read and the call would have failed.
  EXPECT_EQ(dns.asked().front().first, "here.test");
}

TEST(ConnectTarget, PolicyDecidesBeforeAnyConnection) {
  // This proxy would grant each tunnel, so a failure below comes from the policy, and an empty
  // request list shows that it was decided before the proxy heard of it.
  RawServer proxy = answering("HTTP/1.1 200 OK\r\n\r\n");
  ScriptedResolver dns;
  // The proxy's own host goes through the same resolver, so even its IP literal needs a scripted
  // answer.
  dns.add("127.0.0.1", {"127.0.0.1"});
  dns.add("lan.test", {"192.168.0.7"});
  const std::string upstream = "127.0.0.1:" + std::to_string(proxy.port());
  const host::WebRules none;

  // An address given as the host is refused even with a proxy set, without a look-up having to
  // find it out.
  const auto by_ip = connect_target(none, "10.0.0.5", 80, upstream, dns);
  ASSERT_FALSE(by_ip.has_value());
  EXPECT_EQ(by_ip.error().message(),
            "10.0.0.5 는 사내망·이 컴퓨터 주소라 열지 않는다. 관리자가 정책 web.hosts 에 적은 "
            "주소만 연다");
  const auto direct = connect_target(none, "lan.test", 80, std::nullopt, dns);
  ASSERT_FALSE(direct.has_value());
  EXPECT_NE(direct.error().message().find("lan.test 는 사내망"), std::string::npos);
  EXPECT_TRUE(proxy.requests().empty());

  // Through the proxy too, a name that resolves here to an intranet address
  // is refused; one that does not resolve here is left to the proxy.
  const auto proxied = connect_target(none, "lan.test", 80, upstream, dns);
  ASSERT_FALSE(proxied.has_value());
  EXPECT_NE(proxied.error().message().find("lan.test 는 사내망"), std::string::npos);
  EXPECT_TRUE(proxy.requests().empty());
  ASSERT_TRUE(connect_target(none, "far.test", 80, upstream, dns).has_value());
  // The policy check looks up far.test first; the proxy's address comes last because the proxy is
  // opened only after that check has passed.
  EXPECT_EQ(dns.asked().back().first, "127.0.0.1");
  // One request in all: the refused calls before this one left no trace at the proxy.
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].request_line(), "CONNECT far.test:80 HTTP/1.1");
}

// No name is scripted, so an address that can be read fails at the look-up, and the resolver's
// notes reveal the host and port read from it. No connection is opened.
TEST(ConnectViaUpstream, ReadsTheProxyAddress) {
  struct Case {
    std::string proxy;
    std::string host;  // asked of the resolver; empty: the address is refused
    uint16_t port;
  };
  // The cases cover a given port, the default 3128 for a bare host, 443 and 80 from the URL
  // scheme, user details that are dropped and outer blanks that are trimmed. A colon with no port
  // after it and a scheme other than http(s) are refused.
  const Case cases[] = {
      {"proxy.local:8080", "proxy.local", 8080}, {"10.1.2.3", "10.1.2.3", 3128},
      {"https://proxy.test", "proxy.test", 443}, {"http://user:pw@proxy.test", "proxy.test", 80},
      {" proxy.test:81 ", "proxy.test", 81},     {"proxy.test:", "", 0},
      {"socks5://proxy.test:1080", "", 0},
  };
  for (const Case& c : cases) {
    ScriptedResolver dns;
    const auto got = connect_via_upstream(c.proxy, "a.test", 443, dns);
    ASSERT_FALSE(got.has_value()) << c.proxy;
    if (c.host.empty()) {
      EXPECT_EQ(got.error().message(), "프록시 주소 모양이 이상하다") << c.proxy;
      // An address that cannot be read is turned down before the resolver is asked.
      EXPECT_TRUE(dns.asked().empty());
      continue;
    }
    EXPECT_EQ(got.error().message(), "프록시 " + c.host + " 를 찾지 못했다(DNS)");
    ASSERT_EQ(dns.asked().size(), 1u);
    EXPECT_EQ(dns.asked()[0], std::make_pair(c.host, c.port)) << c.proxy;
  }
}

TEST(ConnectViaUpstream, OpensTheTunnelOnA200) {
  // The answer is HTTP/1.0 with a header of its own: only the status decides, and the rest of the
  // head is read and dropped.
  RawServer proxy = answering("HTTP/1.0 200 Connection established\r\nX: y\r\n\r\nafter");
  const std::string upstream = "127.0.0.1:" + std::to_string(proxy.port());
  ScriptedResolver dns;
  dns.add("127.0.0.1", {"127.0.0.1"});
  const auto s = connect_via_upstream(upstream, "2001:db8::1", 443, dns);
  ASSERT_TRUE(s.has_value()) << s.error().message();
  // The bytes after the answer head stay in the stream for the caller.
  EXPECT_EQ(read_all(*s), "after");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].request_line(), "CONNECT [2001:db8::1]:443 HTTP/1.1");
  EXPECT_EQ(proxy.requests()[0].header("Host"), "[2001:db8::1]:443");
  // Host is the only header sent, so the proxy learns nothing more than the target.
  EXPECT_EQ(proxy.requests()[0].header_names(), std::vector<std::string>{"Host"});
}

TEST(ConnectViaUpstream, ReportsWhatTheProxySaid) {
  struct Case {
    std::string answer;
    std::string error;
  };
  // Besides a plain refusal, the answers are a head cut off before its blank line, nothing at all,
  // a head of over 9000 bytes against the limit of 8192, and a blank head. The blank one is
  // complete but has no status, so it is reported as a refusal with an empty number, not as
  // silence.
  const Case cases[] = {
      {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n",
       "프록시가 a.test:443 연결을 거절했다(HTTP 407)"},
      {"HTTP/1.1 200\r\n", "프록시가 답하지 않았다"},
      {"", "프록시가 답하지 않았다"},
      {"HTTP/1.1 200 OK\r\nX: " + std::string(9000, 'x') + "\r\n\r\n", "프록시가 답하지 않았다"},
      {"\r\n\r\n", "프록시가 a.test:443 연결을 거절했다(HTTP )"},
  };
  for (const Case& c : cases) {
    RawServer proxy = answering(c.answer);
    ScriptedResolver dns;
    dns.add("127.0.0.1", {"127.0.0.1"});
    const auto s =
        connect_via_upstream("127.0.0.1:" + std::to_string(proxy.port()), "a.test", 443, dns);
    ASSERT_FALSE(s.has_value()) << c.answer;
    EXPECT_EQ(s.error().message(), c.error);
  }
}

// The proxy's name resolves, so this failure belongs to the connection and not to the look-up. The
// text speaks of 10 seconds even though a refusal comes at once, because open_upstream has one
// message for each way of failing to connect.
TEST(ConnectViaUpstream, ProxyThatRefusesTheConnection) {
  const int port = testing_support::refused_port();
  ScriptedResolver dns;
  dns.add("127.0.0.1", {"127.0.0.1"});
  const auto s = connect_via_upstream("127.0.0.1:" + std::to_string(port), "a.test", 443, dns);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().message(),
            "프록시 127.0.0.1:" + std::to_string(port) + " 에 연결하지 못했다(10초)");
}

}  // namespace
}  // namespace browser::proxy
