#include "runner/browser/guard.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "os/proc.h"
#include "runner/browser/guard_peer.h"
#include "testing/ordinary_user.h"
#include "testing/process.h"
#include "testing/raw_server.h"
#include "testing/scoped_env.h"
#include "web/net/socket.h"
#include "web/proxy/egress.h"

namespace browser {
namespace {

using testing_support::RawAnswer;
using testing_support::RawRequest;
using testing_support::RawServer;

// The request for `url` through the proxy at `port`, and all that came back
// until the proxy closed.
std::string ask_through(uint16_t port, const std::string& url) {
  auto s = web::net::connect_tcp({*web::net::IpAddress::parse("127.0.0.1"), port},
                                 std::chrono::seconds(10));
  if (!s) return "no connection: " + s.error().message();
  web::net::set_receive_timeout(s->fd(), std::chrono::seconds(60));
  const std::string request = "GET " + url + " HTTP/1.1\r\n\r\n";
  (void)::send(s->fd(), request.data(), request.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::recv(s->fd(), buf, sizeof buf, 0)) > 0;)
    out.append(buf, static_cast<size_t>(n));
  return out;
}

// The same asked by curl, a process of this user that this one started.
std::string curl_through(uint16_t port, const std::string& url) {
  const auto r = testing_support::run_process(
      "/usr/bin/curl",
      {"-s", "--noproxy", "", "-x", "http://127.0.0.1:" + std::to_string(port), url});
  return r.out;
}

class Guarded : public ::testing::Test {
 protected:
  std::string url(const std::string& path) const { return server.url() + path; }
  std::string as_other_user(uint16_t port, const std::string& path) const {
    return testing_support::as_ordinary_user([&] { return ask_through(port, url(path)); },
                                             dir.path());
  }
  std::vector<std::string> paths_seen() const {
    std::vector<std::string> out;
    for (const RawRequest& r : server.requests()) out.push_back(r.request_line());
    return out;
  }

  testing_support::ScopedEnv no_proxies{{{"HTTP_PROXY", std::nullopt},
                                         {"http_proxy", std::nullopt},
                                         {"HTTPS_PROXY", std::nullopt},
                                         {"https_proxy", std::nullopt},
                                         {"ALL_PROXY", std::nullopt},
                                         {"all_proxy", std::nullopt}}};
  RawServer server{[](const RawRequest& r) {
    return RawAnswer{testing_support::raw_http_answer(200, "page " + r.request_line())};
  }};
  testing_support::TempDir dir;
};

// The runner's own guard serves only the browsers it started: this process
// (the runner itself), a program it ran and a process of another user are
// each closed unanswered, though the page is on the allow list.
TEST_F(Guarded, NoProcessButTheBrowserGetsAnAnswer) {
  const auto address = bind_guard({"127.0.0.1:" + std::to_string(server.port())});
  ASSERT_TRUE(address) << address.error().render();
  const auto port = static_cast<uint16_t>(std::stoi(address->substr(address->rfind(':') + 1)));
  EXPECT_EQ(ask_through(port, url("/runner")), "");
  EXPECT_EQ(curl_through(port, url("/program")), "");
  EXPECT_EQ(as_other_user(port, "/other-user"), "");
  EXPECT_EQ(paths_seen(), std::vector<std::string>{});
}

// With this process standing for the browser: it and the programs below it
// are served; a process below it that runs as another user is not.
TEST_F(Guarded, TheBrowserAndItsHelpersOfItsOwnUser) {
  const auto me = orvo::os::read_proc_stat(::getpid());
  ASSERT_TRUE(me);
  const std::vector<launch::Launched> browsers{{me->pid, me->start_time}};
  proxy::AddressPolicy policy;
  policy.settings->set(
      {guard_rules({"127.0.0.1:" + std::to_string(server.port())}), web::http::ProxyChoice{}});
  proxy::Egress egress{policy, std::nullopt};
  egress.admit = [&](const web::net::Socket& client) {
    return from_browser(client.fd(), browsers);
  };
  const auto guard = proxy::LoopbackProxy::start(std::move(egress)).value();

  EXPECT_EQ(ask_through(guard->port(), url("/browser")),
            testing_support::raw_http_answer(200, "page GET /browser HTTP/1.1"));
  EXPECT_EQ(curl_through(guard->port(), url("/helper")), "page GET /helper HTTP/1.1");
  // Run as root, the child is another user; otherwise it is one more helper.
  const bool other_user = ::geteuid() == 0;
  EXPECT_EQ(
      as_other_user(guard->port(), "/other-user"),
      other_user ? "" : testing_support::raw_http_answer(200, "page GET /other-user HTTP/1.1"));
  std::vector<std::string> seen = {"GET /browser HTTP/1.1", "GET /helper HTTP/1.1"};
  if (!other_user) seen.push_back("GET /other-user HTTP/1.1");
  EXPECT_EQ(paths_seen(), seen);
}

}  // namespace
}  // namespace browser
