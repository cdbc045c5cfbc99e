// Web fetches as the server sees them: fetch jobs through the scripted agent,
// pages from a loopback server, replies in their wire form.
#include <gtest/gtest.h>

#include <string>

#include "runner/connect/test_link.h"
#include "testing/raw_server.h"
#include "testing/scoped_env.h"

namespace orvo::connect {
namespace {

namespace json = remote::json;
using testing_support::Answer;

// The environment is settled before the runner starts its threads.
class FetchLinkTest : public LinkTest {
 protected:
  // The reply to a fetch of a path of the page server, the server listed in
  // `extra` (so the intranet stays closed to the addresses nobody listed).
  json::Value fetch(const std::string& path, const std::string& format, int timeout_s = 10) {
    return ask(R"({"id":)" + std::to_string(++id_) + R"(,"op":"fetch","url":")" + pages_.url() +
               path + R"(","format":")" + format + R"(","timeout_s":)" + std::to_string(timeout_s) +
               R"(,"hosts":[],"extra":[")" + listed_ + R"("],"run_id":1})");
  }
  static std::string compact(const json::Value& v) { return json::to_compact_text(v); }
  static std::string message(const json::Value& v) {
    const json::Value* m = v.find("message");
    return m && m->is_string() ? m->as_string() : "(no message: " + compact(v) + ")";
  }
  static json::Value outcome(const json::Value& v) {
    const json::Value* o = v.find("outcome");
    return o ? *o : json::Value();
  }
  static std::string output(const json::Value& v) {
    const json::Value got = outcome(v);
    const json::Value* o = got.find("output");
    return o && o->is_string() ? o->as_string() : "(no output: " + compact(v) + ")";
  }

  // No proxy from the environment of whoever runs the tests.
  testing_support::ScopedEnv no_proxy_{{{"HTTP_PROXY", {}},
                                        {"http_proxy", {}},
                                        {"HTTPS_PROXY", {}},
                                        {"https_proxy", {}},
                                        {"ALL_PROXY", {}},
                                        {"all_proxy", {}},
                                        {"NO_PROXY", {}},
                                        {"no_proxy", {}}}};
  testing_support::TestServer pages_;
  std::string listed_ = "127.0.0.1:" + std::to_string(pages_.port());
  uint64_t id_ = 0;
};

Answer html_page(std::string body) {
  Answer a;
  a.body = std::move(body);
  a.content_type = "text/html; charset=utf-8";
  return a;
}

TEST_F(FetchLinkTest, OnePageInEachFormat) {
  start();
  const std::string html =
      "<html><head><style>p{}</style></head><body><h1>Guide</h1><script>track()</script>"
      "<ul><li>one</li><li>two</li></ul><p>See <a href=\"next.html\">next</a>.</p></body></html>";
  pages_.on("GET", "/docs/index.html", html_page(html));

  EXPECT_EQ(compact(fetch("/docs/index.html", " MD ")),
            R"({"kind":"fetched","outcome":{"bytes":)" + std::to_string(html.size()) +
                R"(,"content_type":"text/html; charset=utf-8","format":"markdown","hops":[],)"
                R"("output":"# Guide\n\n- one\n- two\n\nSee [next]()" +
                pages_.url() + R"(/docs/next.html).","status":200,"url":")" + pages_.url() +
                R"(/docs/index.html"}})");
  EXPECT_EQ(output(fetch("/docs/index.html", "text")), "Guide\n\n- one\n- two\n\nSee next.");
  EXPECT_EQ(output(fetch("/docs/index.html", "html")), html);

  const size_t asked = pages_.count("GET", "/docs/index.html");
  EXPECT_EQ(
      compact(fetch("/docs/index.html", "pdf")),
      R"({"code":"other","kind":"err","message":"format 은 text·markdown·html 가운데 하나다"})");
  EXPECT_EQ(pages_.count("GET", "/docs/index.html"), asked);
}

TEST_F(FetchLinkTest, RedirectsAreFollowedAndCheckedAgain) {
  start();
  pages_.on("GET", "/old", testing_support::redirect_answer("/new", 301));
  pages_.on("GET", "/new", testing_support::redirect_answer(pages_.url() + "/page#top", 303));
  pages_.on("GET", "/page", html_page("<p>moved</p>"));
  const json::Value moved = outcome(fetch("/old", "text"));
  EXPECT_EQ(compact(*moved.find("hops")),
            R"([")" + pages_.url() + R"(/new",")" + pages_.url() + R"(/page"])");
  EXPECT_EQ(moved.find("url")->as_string(), pages_.url() + "/page");
  EXPECT_EQ(moved.find("output")->as_string(), "moved");

  // An address of the intranet that no list names is refused, also when a
  // listed page leads there.
  pages_.on("GET", "/away", testing_support::redirect_answer("http://192.168.77.1/admin"));
  EXPECT_EQ(compact(fetch("/away", "text")),
            R"({"code":"other","kind":"err","message":"192.168.77.1 는 사내망·이 컴퓨터 주소라 )"
            R"(열지 않는다. 관리자가 정책 web.hosts 에 적은 주소만 연다"})");
}

TEST_F(FetchLinkTest, EverythingSentBackIsMasked) {
  start();
  // A sign-in page that hands its token on in the address, a content type
  // that carries one, and a page that shows one.
  const std::string token = "ghp_0123456789abcdefghijABCDEFGHIJ";
  pages_.on("GET", "/login", testing_support::redirect_answer("/home?next=" + token));
  Answer home = html_page("<p>key: " + token + "</p>");
  home.content_type = "text/html; charset=utf-8; sig=" + token;
  pages_.on("GET", "/home", home);

  const json::Value reply = fetch("/login", "markdown");
  const std::string text = compact(reply);
  EXPECT_EQ(text.find("ghp_"), std::string::npos) << text;
  const json::Value got = outcome(reply);
  EXPECT_EQ(got.find("url")->as_string(), pages_.url() + "/home?next=[MASKED:token]");
  EXPECT_EQ(compact(*got.find("hops")), R"([")" + pages_.url() + R"(/home?next=[MASKED:token]"])");
  EXPECT_EQ(got.find("content_type")->as_string(), "text/html; charset=utf-8; sig=[MASKED:token]");
  EXPECT_EQ(got.find("output")->as_string(), "key: [MASKED:token]");
  EXPECT_EQ(pages_.requests("GET", "/home").at(0).target, "/home?next=" + token);
}

TEST_F(FetchLinkTest, KoreanPagesInTheirOwnEncoding) {
  start();
  Answer euc;
  euc.content_type = "text/html";
  euc.body =
      "<html><head><meta charset=\"euc-kr\"></head><body><p>\xC7\xD1\xB1\xDB \xC6\xE4"
      "\xC0\xCC\xC1\xF6</p></body></html>";  // 한글 페이지
  pages_.on("GET", "/euc", euc);
  EXPECT_EQ(output(fetch("/euc", "text")), "한글 페이지");
  const json::Value got = outcome(fetch("/euc", "text"));
  EXPECT_EQ(got.find("bytes")->as_unsigned(), euc.body.size());
}

TEST_F(FetchLinkTest, SizeAndTimeLimits) {
  start();
  Answer big;
  big.content_type = "text/plain";
  big.body.assign(5 * 1024 * 1024 + 1, 'x');
  pages_.on("GET", "/big", big);
  EXPECT_EQ(message(fetch("/big", "text")), "Response too large (exceeds 5242880 byte limit)");

  // A time-out of 0 is held to one second.
  pages_.on("GET", "/slow", testing_support::hanging_answer());
  EXPECT_EQ(message(fetch("/slow", "text", 0)), "1초 안에 답이 없었다");
}

// A stand-in proxy that refuses every tunnel and notes what it was asked.
testing_support::RawServer refusing_proxy() {
  return testing_support::RawServer([](const testing_support::RawRequest&) {
    return testing_support::RawAnswer{"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"};
  });
}

TEST_F(FetchLinkTest, HttpsInCapitalsTakesAllProxyWhenNoHttpsVariableIsSet) {
  const testing_support::RawServer proxy = refusing_proxy();
  const testing_support::ScopedEnv env(
      {{"ALL_PROXY", "http://127.0.0.1:" + std::to_string(proxy.port())}});
  start();
  const json::Value refused =
      ask(R"({"id":90,"op":"fetch","url":"HTTPS://docs.example.com/x","format":"md","timeout_s":5,)"
          R"("hosts":[],"extra":[],"run_id":1})");
  EXPECT_EQ(refused.find("kind")->as_string(), "err") << compact(refused);
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].request_line(), "CONNECT docs.example.com:443 HTTP/1.1");
}

TEST_F(FetchLinkTest, PlainHttpNeverLooksAtHttpsProxy) {
  const testing_support::RawServer proxy = refusing_proxy();
  const testing_support::ScopedEnv env(
      {{"HTTPS_PROXY", "http://127.0.0.1:" + std::to_string(proxy.port())}});
  start();
  pages_.on("GET", "/plain", html_page("<p>direct</p>"));
  EXPECT_EQ(output(fetch("/plain", "text")), "direct");
  EXPECT_TRUE(proxy.requests().empty());
}

}  // namespace
}  // namespace orvo::connect
