/*
 * Checks how proxy variables are read, which route a connection takes and what is refused on the
 * way. The early tests work on values and variables alone; the later ones call connect() or
 * request() against a scripted resolver or local servers, and the last ones send real requests
 * through tinyproxy. The proxies and servers record what reached them, so a test can tell a
 * refusal made before contact from one made after it. Error texts are compared in full, so a
 * change of wording breaks these tests.
 */
#include "web/http/connector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "testing/raw_server.h"
#include "testing/scoped_env.h"
#include "testing/server.h"
#include "testing/tinyproxy.h"
#include "web/http/exchange.h"
#include "web/http/tls.h"
#include "web/net/test_resolver.h"

namespace web::http {
namespace {

using testing_support::ScopedEnv;

// The eight names the connector looks up, all without a value, so that proxy settings of the
// machine running the tests do not leak into the cases.
const ScopedEnv::Values kNoProxies = {
    {"ALL_PROXY", std::nullopt},   {"all_proxy", std::nullopt},  {"HTTPS_PROXY", std::nullopt},
    {"https_proxy", std::nullopt}, {"HTTP_PROXY", std::nullopt}, {"http_proxy", std::nullopt},
    {"NO_PROXY", std::nullopt},    {"no_proxy", std::nullopt},
};

// std::span has no ==, so the lists are copied into vectors to be compared.
std::vector<std::string> names(std::span<const std::string_view> list) {
  return {list.begin(), list.end()};
}

TEST(ProxyVariables, HttpsAloneSelectsTheHttpsList) {
  const std::vector<std::string> https = {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"};
  const std::vector<std::string> http = {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"};
  EXPECT_EQ(names(proxy_variables("https://a.test/")), https);
  EXPECT_EQ(names(proxy_variables("  HTTPS://a.test/")), https);
  // No "://" here, so the whole text is the scheme; httpsa.test below is read the same way and,
  // not being exactly https, gets the http list.
  EXPECT_EQ(names(proxy_variables("https")), https);
  EXPECT_EQ(names(proxy_variables("http://a.test/")), http);
  EXPECT_EQ(names(proxy_variables("ftp://a.test/")), http);
  EXPECT_EQ(names(proxy_variables("httpsa.test")), http);
}

TEST(ProxySettingsFromEnv, FirstSetVariableOfTheListAndNoProxy) {
  // Must come before the loop: each case then adds its own variables to an empty set.
  ScopedEnv clean(kNoProxies);
  const auto https = proxy_variables("https://a.test/");
  const auto http = proxy_variables("http://a.test/");
  struct Case {
    ScopedEnv::Values env;
    bool for_https;
    std::optional<std::string> proxy;
    std::vector<std::string> no_proxy;
  };
  // Blank or non-UTF-8 values pass the turn to the next name. " , .corp ,, " splits into four
  // pieces, of which three trim to nothing, so corp alone is kept. An empty NO_PROXY lets no_proxy
  // be read, while "a,a" wins over "b" and keeps its duplicate.
  const Case cases[] = {
      {{}, true, std::nullopt, {}},
      {{{"https_proxy", "s.test:1"}}, true, "s.test:1", {}},
      {{{"HTTPS_PROXY", "S.test"}, {"https_proxy", "s.test"}}, true, "S.test", {}},
      {{{"HTTP_PROXY", "h.test"}}, true, std::nullopt, {}},
      {{{"HTTP_PROXY", "h.test"}}, false, "h.test", {}},
      {{{"ALL_PROXY", "a.test"}}, true, "a.test", {}},
      {{{"all_proxy", "a.test"}}, false, "a.test", {}},
      {{{"HTTPS_PROXY", "   "}, {"https_proxy", " s.test "}}, true, "s.test", {}},
      {{{"HTTPS_PROXY", "\xff\xfe"}, {"ALL_PROXY", "a.test"}}, true, "a.test", {}},
      {{{"NO_PROXY", " , .corp ,, "}}, true, std::nullopt, {"corp"}},
      {{{"NO_PROXY", ""}, {"no_proxy", "..X.Test,*,a:8080"}},
       true,
       std::nullopt,
       {"x.test", "*", "a:8080"}},
      {{{"NO_PROXY", "a,a"}, {"no_proxy", "b"}}, true, std::nullopt, {"a", "a"}},
  };
  for (const Case& c : cases) {
    ScopedEnv env(c.env);
    const browser::host::WebRules rules{{"kept.test"}, {}, true};
    const NetSettings s = proxy_settings_from_env(rules, c.for_https ? https : http);
    EXPECT_EQ(s.proxy, c.proxy);
    EXPECT_EQ(s.no_proxy, c.no_proxy);
    EXPECT_EQ(s.rules.hosts, rules.hosts);
    EXPECT_TRUE(s.rules.trust_extra);
  }
}

TEST(NetSettings, NoProxyEntriesMatchTheHostAlone) {
  struct Case {
    std::vector<std::string> no_proxy;
    std::string host;
    bool bypass;
  };
  const Case cases[] = {
      {{"corp"}, "corp", true},           {{"corp"}, "a.b.corp", true},
      {{"corp"}, "xcorp", false},         {{"*"}, "anything.test", true},
      {{"a.test:8080"}, "a.test", false}, {{"10.0.0.1"}, "10.0.0.1", true},
      {{"10.0.0.1"}, "10.0.0.10", false}, {{}, "a.test", false},
  };
  for (const Case& c : cases) {
    NetSettings s;
    s.no_proxy = c.no_proxy;
    EXPECT_EQ(s.bypasses_proxy(c.host), c.bypass) << c.host;
  }
}

// One choice for every request of a forwarding program: each scheme's own
// variables, and NO_PROXY for both.
TEST(ProxyChoice, TheSchemesProxyUnlessNoProxyNamesTheHost) {
  using Env = std::map<std::string, std::string>;
  // Where http_proxy and ALL_PROXY are both set, http takes its own variable, which comes earlier
  // in its list, and https falls back to ALL_PROXY. The leading dot of .corp is stripped on
  // reading, so corp itself goes direct as git.corp does. In the last case NO_PROXY is set, so the
  // a.test in no_proxy has no effect.
  const struct {
    Env env;
    const char* scheme;
    const char* host;
    std::optional<std::string> proxy;
  } cases[] = {
      {{}, "https", "a.test", std::nullopt},
      {{{"HTTPS_PROXY", "s.test:1"}, {"HTTP_PROXY", "h.test:2"}}, "https", "a.test", "s.test:1"},
      {{{"HTTPS_PROXY", "s.test:1"}, {"HTTP_PROXY", "h.test:2"}}, "http", "a.test", "h.test:2"},
      {{{"https_proxy", "s.test"}}, "http", "a.test", std::nullopt},
      {{{"http_proxy", "h.test"}}, "https", "a.test", std::nullopt},
      {{{"ALL_PROXY", "all.test"}, {"http_proxy", "h.test"}}, "https", "a.test", "all.test"},
      {{{"ALL_PROXY", "all.test"}, {"http_proxy", "h.test"}}, "http", "a.test", "h.test"},
      {{{"all_proxy", "all.test"}, {"NO_PROXY", ".corp"}}, "https", "git.corp", std::nullopt},
      {{{"all_proxy", "all.test"}, {"NO_PROXY", ".corp"}}, "http", "corp", std::nullopt},
      {{{"all_proxy", "all.test"}, {"NO_PROXY", ".corp"}}, "http", "xcorp", "all.test"},
      {{{"all_proxy", "all.test"}, {"no_proxy", "*"}}, "https", "a.test", std::nullopt},
      {{{"HTTP_PROXY", "h.test"}, {"NO_PROXY", "b.test"}, {"no_proxy", "a.test"}},
       "http",
       "a.test",
       "h.test"},
  };
  for (const auto& c : cases) {
    const ProxyChoice choice = proxy_choice_from([&](std::string_view name) {
      const auto it = c.env.find(std::string(name));
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    EXPECT_EQ(choice.proxy_for(c.scheme, c.host), c.proxy) << c.scheme << " " << c.host;
  }
}

// Where a plain http request goes through a proxy that only the resolver sees.
TEST(NetSettings, ProxyAddressAndItsDefaultPort) {
  struct Case {
    std::string proxy;
    std::string host;  // asked of the resolver; empty: refused
    uint16_t port;
  };
  // The scheme of the proxy address sets the default port: 80 for http, 443 for https, 3128 with
  // no scheme. A colon with no port after it is refused.
  const Case cases[] = {
      {"proxy.test", "proxy.test", 3128},
      {"http://proxy.test", "proxy.test", 80},
      {"https://proxy.test", "proxy.test", 443},
      {"proxy.test:8000", "proxy.test", 8000},
      {"proxy.test:", "", 0},
  };
  for (const Case& c : cases) {
    // Holds no names, so look-ups fail; the names and ports asked for can still be read back.
    net::ScriptedResolver dns;
    NetSettings s;
    s.proxy = c.proxy;
    s.resolver = &dns;
    const auto got = s.connect("http", "a.test", 80, Clock::now() + std::chrono::seconds(5));
    ASSERT_FALSE(got.has_value());
    if (c.host.empty()) {
      EXPECT_EQ(got.error().message(), "프록시 주소 모양이 이상하다");
      continue;
    }
    EXPECT_EQ(got.error().message(), c.host + " 를 찾지 못했다(DNS)");
    // The target's name is looked up here first; then the proxy's.
    ASSERT_EQ(dns.asked().size(), 2u);
    // A target that does not resolve here is not an error, so connect() goes on to the proxy's
    // name and fails there.
    EXPECT_EQ(dns.asked()[1], std::make_pair(c.host, c.port));
  }
}

TEST(NetSettings, RulesRefuseBeforeTheProxyIsReached) {
  testing_support::RawServer proxy(
      [](const testing_support::RawRequest&) { return testing_support::RawAnswer{""}; });
  NetSettings s;
  s.rules.hosts = {"a.test"};
  s.proxy = proxy.url();
  for (const char* scheme : {"http", "https"}) {
    const auto got = s.connect(scheme, "b.test", 80, Clock::now() + std::chrono::seconds(5));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), "b.test:80 는 허용한 주소가 아니다");
  }
  // The refusal came before any contact: for https not even a CONNECT was sent.
  EXPECT_TRUE(proxy.requests().empty());
}

// Through a proxy the proxy resolves the name, yet a name that resolves here
// to an address the policy refuses is refused (every address counts, in
// every IPv6 spelling of an IPv4 address); a name that does not resolve here
// is the proxy's to find, and a listed name is not looked up.
TEST(NetSettings, ProxiedNamesThatResolveHereToRefusedAddresses) {
  // Answers 200 to whatever is sent, so an https case that passes the check ends with an open
  // tunnel.
  testing_support::RawServer proxy([](const testing_support::RawRequest&) {
    return testing_support::RawAnswer{"HTTP/1.1 200 Connection established\r\n\r\n"};
  });
  net::ScriptedResolver dns;
  dns.add("127.0.0.1", {"127.0.0.1"});
  dns.add("lan.test", {"192.168.0.7"});
  dns.add("loop.test", {"127.0.0.1"});
  dns.add("mixed.test", {"8.8.8.8", "10.0.0.1"});
  dns.add("mapped.test", {"::ffff:127.0.0.1"});
  dns.add("compat.test", {"::127.0.0.1"});
  dns.add("public.test", {"8.8.8.8", "2606:4700::1111"});
  const auto inside = [](const std::string& host) {
    return host +
           " 는 사내망·이 컴퓨터 주소라 열지 않는다. 관리자가 정책 web.hosts 에 적은 주소만 연다";
  };
  struct Case {
    std::string host;
    std::vector<std::string> hosts;  // the fetch's hosts list
    std::string error;               // empty: on to the proxy
  };
  // One inside address is enough to refuse mixed.test. The star in a hosts list does not open
  // inside addresses; lan.test gets through when listed by name. unknown.test has no entry in the
  // resolver, so the check finds nothing to refuse and leaves it to the proxy.
  const Case cases[] = {
      {"lan.test", {}, inside("lan.test")},
      {"loop.test", {}, inside("loop.test")},
      {"mixed.test", {}, inside("mixed.test")},
      {"mapped.test", {}, inside("mapped.test")},
      {"compat.test", {}, inside("compat.test")},
      {"::127.0.0.1", {}, inside("::127.0.0.1")},
      {"lan.test", {"*", "a.test"}, inside("lan.test")},
      {"public.test", {}, ""},
      {"unknown.test", {}, ""},
      {"lan.test", {"lan.test"}, ""},
  };
  for (const char* scheme : {"http", "https"}) {
    for (const Case& c : cases) {
      NetSettings s;
      s.rules.hosts = c.hosts;
      s.proxy = proxy.url();
      s.resolver = &dns;
      // The proxy is shared by the cases, so a refusal is shown by a count that did not grow, not
      // by an empty list.
      const size_t before = proxy.requests().size();
      const auto got = s.connect(scheme, c.host, 80, Clock::now() + std::chrono::seconds(30));
      if (c.error.empty()) {
        EXPECT_TRUE(got.has_value()) << scheme << " " << c.host << ": " << got.error().message();
        continue;
      }
      ASSERT_FALSE(got.has_value()) << scheme << " " << c.host;
      EXPECT_EQ(got.error().message(), c.error) << scheme;
      EXPECT_EQ(proxy.requests().size(), before) << scheme << " " << c.host;
    }
  }
  for (const auto& [name, port] : dns.asked())
    EXPECT_NE(name, "::127.0.0.1");  // an address literal is not looked up
  // Two of the three lan.test cases look the name up, the listed one does not, and there are two
  // schemes: 2 x 2 = 4. This is counted before the direct connection below, which uses the same
  // resolver.
  EXPECT_EQ(std::count(dns.asked().begin(), dns.asked().end(),
                       std::make_pair(std::string("lan.test"), uint16_t{80})),
            4);

  // NO_PROXY sends the host direct, where the same addresses are refused.
  NetSettings direct;
  direct.proxy = proxy.url();
  direct.no_proxy = {"test"};
  direct.resolver = &dns;
  const auto got = direct.connect("http", "lan.test", 80, Clock::now() + std::chrono::seconds(30));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), inside("lan.test"));
}

// The fetch's one deadline bounds what happens before the answer too: the
// look-up of a proxied name here, and the proxy's answer to CONNECT.
TEST(NetSettings, TheDeadlineBoundsTheWayThroughTheProxy) {
  testing_support::RawServer silent([](const testing_support::RawRequest&) {
    return testing_support::RawAnswer{"", testing_support::RawAnswer::Act::Hang};
  });
  net::ScriptedResolver dns;
  dns.add("127.0.0.1", {"127.0.0.1"});
  dns.hang("slow.test");
  // a.test is unknown to the resolver, so it goes on to the proxy and waits there for the answer
  // to CONNECT; the two slow.test addresses wait in the look-up.
  for (const char* url : {"https://a.test/", "http://slow.test/", "https://slow.test/"}) {
    NetSettings s;
    s.proxy = silent.url();
    s.resolver = &dns;
    HttpRequest req;
    req.url = url;
    // The wait is cut at 300 ms to keep the test short; the 1 in the expected text matches
    // timeout_s, not the time that passed.
    req.deadline = Clock::now() + std::chrono::milliseconds(300);
    req.timeout_s = 1;
    const auto got = request(s, req);
    ASSERT_FALSE(got.has_value()) << url;
    EXPECT_EQ(got.error().message(), "1초 안에 답이 없었다") << url;
  }
  // The names that did not resolve in time never reached the proxy.
  for (const auto& seen : silent.requests())
    EXPECT_EQ(seen.request_line(), "CONNECT a.test:443 HTTP/1.1");
}

// Requests through a real proxy: plain http in absolute form, https through
// a tunnel, and the hosts NO_PROXY names straight to the server.
class ThroughTinyproxy : public testing::Test {
 protected:
  // gtest builds the fixture anew for each test, so the log holds that test's traffic alone.
  testing_support::Tinyproxy proxy;

  Result<HttpResponse> get(NetSettings& s, const std::string& url) {
    HttpRequest req;
    req.url = url;
    req.deadline = Clock::now() + std::chrono::seconds(30);
    req.timeout_s = 30;
    return request(s, req);
  }
  NetSettings settings() {
    NetSettings s;
    s.rules.hosts = {"127.0.0.1"};  // the server's address; the proxy's need not be listed
    s.proxy = proxy.url();
    return s;
  }
};

TEST_F(ThroughTinyproxy, PlainHttpGoesThroughTheProxy) {
  testing_support::TestServer server;
  server.on("GET", "/x", testing_support::json_answer(R"({"ok":1})"));
  NetSettings s = settings();
  const auto got = get(s, server.url() + "/x?y=1");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, R"({"ok":1})");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The server gets the path form although the proxy was given the full address, which its log
  // shows below.
  EXPECT_EQ(seen[0].target, "/x?y=1");
  EXPECT_NE(seen[0].header("Via").find("tinyproxy"), std::string::npos);
  EXPECT_NE(proxy.log().find("GET " + server.url() + "/x?y=1"), std::string::npos) << proxy.log();
}

TEST_F(ThroughTinyproxy, HttpsGoesThroughATunnel) {
  testing_support::TestServer server({.tls = true});
  server.on("GET", "/x", testing_support::json_answer(R"({"ok":2})"));
  // The server's certificate comes from a test authority, which must be trusted before the request
  // or the handshake would fail.
  ASSERT_TRUE(trust_authority_for_tests(testing_support::read_file(server.ca_file())));
  NetSettings s = settings();
  const auto got = get(s, server.url() + "/x?y=2");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->body, R"({"ok":2})");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/x?y=2");
  // The proxy sees the host and port of the tunnel, while the request line inside it is encrypted.
  EXPECT_NE(proxy.log().find("CONNECT 127.0.0.1:" + std::to_string(server.port())),
            std::string::npos)
      << proxy.log();
}

TEST_F(ThroughTinyproxy, NoProxyHostsGoDirect) {
  testing_support::TestServer server;
  server.on("GET", "/x", testing_support::json_answer("{}"));
  NetSettings s = settings();
  s.no_proxy = {"127.0.0.1"};
  ASSERT_TRUE(get(s, server.url() + "/x").has_value());
  s.no_proxy = {"*"};
  ASSERT_TRUE(get(s, server.url() + "/x").has_value());
  for (const auto& seen : server.requests()) EXPECT_FALSE(seen.has_header("Via"));
  // Both requests asked for /x, so its absence from the log shows that neither went through the
  // proxy.
  EXPECT_EQ(proxy.log().find("/x"), std::string::npos) << proxy.log();
}

}  // namespace
}  // namespace web::http
