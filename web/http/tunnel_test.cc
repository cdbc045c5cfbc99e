#include "web/http/tunnel.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/process.h"
#include "testing/server.h"
#include "testing/tinyproxy.h"
#include "web/fetch/fetch.h"

namespace web::http {
namespace {

using namespace std::chrono_literals;

TunnelConnector tunnel_of(std::vector<std::string> command,
                          std::optional<std::string> last_arg = std::nullopt) {
  TunnelConnector t;
  t.command = std::move(command);
  t.last_arg = std::move(last_arg);
  return t;
}

TunnelConnector shell_tunnel(const std::string& script) {
  return tunnel_of({"/bin/sh", "-c", script, "tunnel"});
}

std::string read_some(NetStream& s) {
  char buf[256];
  const auto n = s.read(buf, sizeof buf);
  return n ? std::string(buf, *n) : "(read failed: " + n.error().text + ")";
}

TEST(TunnelViaContainer, CarriesTheConnectionAfterOk) {
  // "OK" with a carriage return still counts; the command gets the host and
  // the port after its own words, then the last argument.
  TunnelConnector tunnel = shell_tunnel("printf 'OK\\r\\n'; echo \"$@\"; exec cat");
  tunnel.last_arg = "via";
  auto c = tunnel.connect("https", "site.test", 8443, Clock::now() + 30s);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_FALSE(c->via_proxy);
  EXPECT_EQ(read_some(*c->stream), "site.test 8443 via\n");
  ASSERT_TRUE(c->stream->write_all("ping"));
  EXPECT_EQ(read_some(*c->stream), "ping");
}

TEST(TunnelViaContainer, AnswersThatAreNoConnection) {
  struct Case {
    std::string script;
    std::string error;
  };
  const Case cases[] = {
      {"echo 'ERR example.test:443 는 허용한 주소가 아니다'; sleep 60",
       "example.test:443 는 허용한 주소가 아니다"},
      {"echo 'ERR '; sleep 60", ""},
      {"echo 'HTTP/1.1 200 OK'; sleep 60", "프록시 컨테이너의 답을 읽지 못했다"},
      {"printf 'OK'", "프록시 컨테이너가 답하지 않았다"},
      {"exit 0", "프록시 컨테이너가 답하지 않았다"},
      {"head -c 4097 /dev/zero | tr '\\0' x; sleep 60", "프록시 컨테이너가 답하지 않았다"},
  };
  for (const Case& c : cases) {
    auto got = shell_tunnel(c.script).connect("http", "example.test", 443, Clock::now() + 30s);
    ASSERT_FALSE(got) << c.script;
    EXPECT_EQ(got.error().message(), c.error) << c.script;
  }
  EXPECT_EQ(TunnelConnector{}.connect("http", "a.test", 80, Clock::now() + 1s).error().message(),
            "터널 명령이 비었다");
  const auto missing =
      tunnel_of({"/nonexistent/tunnel"}).connect("http", "a.test", 80, Clock::now() + 1s);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("프록시 컨테이너를 부르지 못했다: "))
      << missing.error().message();
}

// Whether the process is gone, reaped and all (a zombie would still answer).
bool gone(const std::string& pid_text) {
  const pid_t pid = std::stoi(pid_text);
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(TunnelViaContainer, TheCommandNeverOutlivesTheAttemptOrTheConnection) {
  testing_support::TempDir dir;
  const std::string pid_file = dir.file("pid");
  // Silent past the deadline: stopped, and the attempt has run out of time.
  auto hung = shell_tunnel("echo $$ > " + pid_file + "; exec sleep 60")
                  .connect("http", "a.test", 80, Clock::now() + 300ms);
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error().message(), "연결하는 동안 시간이 다 됐다");
  EXPECT_TRUE(gone(testing_support::read_file(pid_file)));

  // A refusal stops it too, and so does dropping a connection.
  auto refused = shell_tunnel("echo $$ > " + pid_file + "; echo 'ERR no'; exec sleep 60")
                     .connect("http", "a.test", 80, Clock::now() + 30s);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(gone(testing_support::read_file(pid_file)));
  {
    auto open = shell_tunnel("echo $$ > " + pid_file + "; echo OK; exec sleep 60")
                    .connect("http", "a.test", 80, Clock::now() + 30s);
    ASSERT_TRUE(open) << open.error().message();
  }
  EXPECT_TRUE(gone(testing_support::read_file(pid_file)));
}

// The standard-input tunnel program, built beside the tests.
std::string stdio_tunnel_program() {
  if (const char* path = std::getenv("ORVO_STDIO_TUNNEL")) return path;
  const char* orvo = std::getenv("ORVO_BIN");
  if (!orvo) throw std::runtime_error("neither ORVO_STDIO_TUNNEL nor ORVO_BIN is set");
  const std::string bin = orvo;
  return bin.substr(0, bin.rfind('/') + 1) + "stdio_tunnel_probe";
}

TEST(ContainerTunnel, BothEndsCarryAFetchUnderTheHostList) {
  // The far end runs for each connection with the host list and an upstream
  // proxy, which stands in for the network beyond the container.
  testing_support::Tinyproxy upstream;
  testing_support::TestServer pages;
  testing_support::Answer page;
  page.content_type = "text/html; charset=utf-8";
  page.body = "<h1>Through</h1><p>the tunnel</p>";
  pages.on("GET", "/doc", page);
  const std::string site = "127.0.0.1:" + std::to_string(pages.port());
  TunnelConnector tunnel = tunnel_of({stdio_tunnel_program(), site}, upstream.url());

  const browser::host::WebRules any;
  auto got = fetch(tunnel, any, pages.url() + "/doc", Format::Markdown, 30);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->output, "# Through\n\nthe tunnel");
  EXPECT_EQ(pages.count("GET", "/doc"), 1u);

  // A host the far end's list does not name is refused there, in its words.
  auto refused = fetch(tunnel, any, "http://other.test/doc", Format::Markdown, 30);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "other.test:80 는 허용한 주소가 아니다");
}

}  // namespace
}  // namespace web::http
