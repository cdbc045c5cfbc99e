// The proxy chosen from the environment, checked through a real proxy
// (tinyproxy) on loopback.
#include <gtest/gtest.h>

#include "client/client.h"
#include "os/test_env.h"
#include "testing/process.h"
#include "testing/server.h"
#include "testing/tinyproxy.h"

namespace orvo::client {
namespace {

using os::test_support::ScopedEnv;

// Both letter cases are listed because a proxy variable left over from the machine that runs the
// tests would change the choice.
const ScopedEnv::Values kNoProxies = {
    {"ALL_PROXY", std::nullopt},   {"all_proxy", std::nullopt},  {"HTTPS_PROXY", std::nullopt},
    {"https_proxy", std::nullopt}, {"HTTP_PROXY", std::nullopt}, {"http_proxy", std::nullopt},
    {"NO_PROXY", std::nullopt},    {"no_proxy", std::nullopt},
};

TEST(ProxyFromEnv, FirstSetVariableWinsWhateverTheScheme) {
  ScopedEnv clean(kNoProxies);
  struct Case {
    ScopedEnv::Values env;
    ProxyChoice want;
  };
  // The rows rank neighbours: ALL_PROXY beats all_proxy, all_proxy beats HTTPS_PROXY, https_proxy
  // beats HTTP_PROXY, and HTTP_PROXY beats http_proxy. In the last row ALL_PROXY is set but empty
  // and counts as unset, so "H" is chosen.
  const Case cases[] = {
      {{}, {"", ""}},
      {{{"http_proxy", "h"}, {"HTTP_PROXY", "H"}}, {"H", ""}},
      {{{"http_proxy", "h"}}, {"h", ""}},
      {{{"https_proxy", "s"}, {"HTTP_PROXY", "H"}}, {"s", ""}},
      {{{"all_proxy", "a"}, {"HTTPS_PROXY", "S"}}, {"a", ""}},
      {{{"ALL_PROXY", "A"}, {"all_proxy", "a"}, {"NO_PROXY", "n"}, {"no_proxy", "m"}}, {"A", "n"}},
      {{{"ALL_PROXY", ""}, {"HTTP_PROXY", "H"}, {"no_proxy", "m"}}, {"H", "m"}},
  };
  for (const Case& c : cases) {
    ScopedEnv env(c.env);
    const ProxyChoice got = proxy_from_env();
    EXPECT_EQ(got.proxy, c.want.proxy);
    EXPECT_EQ(got.no_proxy, c.want.no_proxy);
  }
}

class ThroughProxy : public testing::Test {
 protected:
  // Members are built in this order, so the variables are cleared before the proxy and the server
  // start.
  ScopedEnv clean{kNoProxies};
  testing_support::Tinyproxy proxy;
  testing_support::TestServer server;
  void SetUp() override { server.on("GET", "/api/me", testing_support::json_answer("{}")); }
  // The Via header the server saw on the last request, or "direct".
  std::string route() {
    // The client is made anew on each call, so it is built under the environment the calling block
    // has set.
    const auto c = new_client(server.url(), std::nullopt, 10);
    const Sent s = get(*c, "/api/me");
    if (!s) return "failed";
    const auto seen = server.requests();
    return seen.back().has_header("Via") ? seen.back().header("Via") : "direct";
  }
};

TEST_F(ThroughProxy, UsesTheProxyUnlessTheHostIsExcepted) {
  {
    ScopedEnv env({{"HTTP_PROXY", proxy.url()}});
    EXPECT_NE(route().find("tinyproxy"), std::string::npos);
  }
  {
    ScopedEnv env({{"http_proxy", proxy.url()}, {"NO_PROXY", "example.com,127.0.0.1"}});
    EXPECT_EQ(route(), "direct");
  }
  {
    // all_proxy outranks HTTP_PROXY, so the dead address is used; "failed" shows that neither the
    // working proxy nor a direct connection is tried instead.
    const std::string dead = "http://127.0.0.1:" + std::to_string(testing_support::refused_port());
    ScopedEnv env({{"all_proxy", dead}, {"HTTP_PROXY", proxy.url()}});
    EXPECT_EQ(route(), "failed");
  }
}

TEST_F(ThroughProxy, TunnelsHttps) {
  testing_support::TestServer tls({.tls = true});
  tls.on("GET", "/api/me", testing_support::json_answer(R"({"login_id":"kim"})"));
  ScopedEnv env({{"HTTPS_PROXY", proxy.url()}});
  auto c = new_client(tls.url(), std::nullopt, 10);
  c->agent.ca_file = tls.ca_file();
  const Sent s = get(*c, "/api/me");
  ASSERT_TRUE(s.has_value()) << s.error().text;
  EXPECT_EQ(s->status, 200);
  EXPECT_EQ(remote::json::to_compact_text(s->json), R"({"login_id":"kim"})");
  // The reply would look the same over a direct connection; only the proxy's log proves that the
  // tunnel was used.
  EXPECT_NE(proxy.log().find("CONNECT"), std::string::npos) << proxy.log();
}

}  // namespace
}  // namespace orvo::client
