#include "runner/browser/op.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "browser/launch/detached.h"
#include "runner/browser/guard.h"
#include "testing/process.h"
#include "testing/scoped_env.h"
#include "testing/server.h"
#include "testing/tinyproxy.h"
#include "web/host/policy.h"
#include "web/net/test_resolver.h"

namespace browser {
namespace {

namespace fs = std::filesystem;
namespace json = remote::json;
namespace wire = remote::wire;
using remote::Mode;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(BrowserAllowList, PatternsAndAuthoritiesDecide) {
  const std::vector<std::string> none;
  const std::vector<std::string> allowed = {"allowed.test"};
  const std::vector<std::string> docs = {"*.docs.test"};
  const std::vector<std::string> with_port = {"db.test:8080"};
  const std::vector<std::string> loopback = {"::1", "127.0.0.1:8000"};
  const struct {
    const std::vector<std::string>& allow;
    const char* url;
    bool allowed;
  } cases[] = {
      {none, "", false},
      {allowed, " ", false},
      {none, "about:blank", true},
      {none, " about:blank\n", true},
      {none, "https://a.test/", false},
      {none, "http://127.0.0.1:8000/", false},
      {allowed, "https://allowed.test/", true},
      {allowed, " HTTPS://Allowed.TEST./path?q=@x#@y ", true},
      {allowed, "http://allowed.test:8443/", true},
      {allowed, "https://other.test/", false},
      {allowed, "https://sub.allowed.test/", false},
      // The browser opens evil.test for each of these.
      {allowed, "https://evil.test\\@allowed.test/", false},
      {allowed, "https://evil.test@allowed.test/", false},
      {allowed, "https://user:pass@allowed.test/", false},
      {allowed, "https://allowed.test\\evil.test/", false},
      {allowed, "https://allowed.test%2F@evil.test/", false},
      {allowed, "https://allowed.te\tst/", false},
      {allowed, "https://allowed.test\n.evil.test/", false},
      {allowed, "https://allowed.test /", false},
      {allowed, "https://allowed.test:99999/", false},
      {allowed, "ftp://allowed.test/", false},
      {allowed, "javascript:alert(1)//allowed.test", false},
      {allowed, "about:blank#x", false},
      {docs, "https://docs.test/", true},
      {docs, "https://a.b.docs.test/x", true},
      {docs, "https://evildocs.test/", false},
      {with_port, "http://db.test:8080/", true},
      {with_port, "http://db.test/", false},
      {loopback, "http://[::1]:9/", true},
      {loopback, "http://127.0.0.1:8000/x", true},
      {loopback, "http://127.0.0.1:8001/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(address_allowed(c.allow, c.url), c.allowed) << c.url;
}

// A configuration folder of its own and no browser anywhere to be found.
class BrowserOpTest : public ::testing::Test {
 protected:
  std::string config() const { return dir.file("config"); }

  TempDir dir;
  ScopedEnv env{{{"ORVO_CONFIG_DIR", dir.file("config")},
                 {"APPDATA", std::nullopt},
                 {"PATH", dir.file("empty")},
                 {"ORVO_BROWSER_BIN", std::nullopt}}};
};

std::string reply_text(const wire::Reply& r) {
  if (const auto* e = std::get_if<wire::reply::Err>(&r)) {
    return std::string(e->code == wire::ErrCode::NotFound  ? "not_found: "
                       : e->code == wire::ErrCode::Refused ? "refused: "
                                                           : "other: ") +
           e->message;
  }
  if (const auto* b = std::get_if<wire::reply::Browser>(&r))
    return "browser: " + json::to_compact_text(b->outcome);
  return "another kind";
}

wire::Reply op(Mode mode, std::string_view action, bool approved,
               const std::vector<std::string>& allow = {}) {
  return run_browser_op(mode, json::parse(action).value(), approved, allow);
}

TEST_F(BrowserOpTest, ModeApprovalAndAllowListComeBeforeTheBrowser) {
  const std::string read_only =
      "refused: 이 컴퓨터의 실행 권한이 '읽기 전용'이라 브라우저에서 누르거나 입력하지 않습니다";
  const std::string needs_approval = "refused: 승인이 필요한 브라우저 조작입니다";
  const std::string outside = "refused: 이번 작업에서 허용하지 않은 주소입니다";
  // Whatever passes the checks looks for a browser, and there is none.
  const std::string passes = "not_found: 이 컴퓨터에 쓸 수 있는 브라우저가 없습니다";
  const std::vector<std::string> allowed = {"allowed.test"};
  const struct {
    Mode mode;
    const char* action;
    bool approved;
    const std::string& reply;
  } cases[] = {
      {Mode::ReadOnly, R"({"action":"click","ref":"e1"})", true, read_only},
      {Mode::ReadOnly, R"({"action":"key","key":"enter"})", true, read_only},
      {Mode::Ask, R"({"action":"click","ref":"e1"})", false, needs_approval},
      {Mode::Allowlist, R"({"action":"type","ref":"e1","text":"a","submit":false})", false,
       needs_approval},
      {Mode::Ask, R"({"action":"select","ref":"e1","value":"a"})", false, needs_approval},
      {Mode::Ask, R"({"action":"click_xy","x":1,"y":2})", false, needs_approval},
      {Mode::Ask, R"({"action":"click","ref":"e1"})", true, passes},
      {Mode::Auto, R"({"action":"click","ref":"e1"})", false, passes},
      {Mode::ReadOnly, R"({"action":"open","url":"https://allowed.test/"})", false, passes},
      {Mode::ReadOnly, R"({"action":"open","url":"about:blank"})", false, passes},
      {Mode::Auto, R"({"action":"open","url":"https://other.test/"})", true, outside},
      {Mode::Auto, R"({"action":"open","url":"https://evil.test\\@allowed.test/"})", true, outside},
      {Mode::ReadOnly, R"({"action":"snapshot"})", false, passes},
      {Mode::ReadOnly, R"({"action":"screenshot"})", false, passes},
      {Mode::ReadOnly, R"({"action":"text"})", false, passes},
      {Mode::ReadOnly, R"({"action":"back"})", false, passes},
      {Mode::ReadOnly, R"({"action":"close"})", false, passes},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reply_text(op(c.mode, c.action, c.approved, allowed)), c.reply) << c.action;

  EXPECT_THAT(reply_text(op(Mode::Auto, R"({"action":"fly"})", true)),
              StartsWith("other: 브라우저 요청 모양이 맞지 않습니다: "));
  EXPECT_THAT(reply_text(op(Mode::Auto, R"({"action":"open"})", true)),
              StartsWith("other: 브라우저 요청 모양이 맞지 않습니다: "));
}

TEST_F(BrowserOpTest, TheSystemBrowserRecordCountsWhileItsPathExists) {
  EXPECT_EQ(find_installed_browser(), std::nullopt);
  const std::string browser = dir.write_program("opt/chrome/chrome", "#!/bin/sh\n");
  const std::string record = config() + "/browser/system-browser";
  dir.write("config/browser/system-browser", " " + browser + "\r\n");
  EXPECT_EQ(find_installed_browser(), browser);
  dir.write("config/browser/system-browser", dir.file("opt/gone/chrome"));
  EXPECT_EQ(find_installed_browser(), std::nullopt);
  EXPECT_EQ(reply_text(op(Mode::Auto, R"({"action":"snapshot"})", false)),
            "not_found: 이 컴퓨터에 쓸 수 있는 브라우저가 없습니다");

  // A bundle's browser comes first.
  const std::string bundled = dir.write_program(
      "config/browser/0123456789ab/chrome-linux64/chrome-headless-shell", "#!/bin/sh\n");
  dir.write("config/browser/system-browser", browser);
  EXPECT_EQ(find_installed_browser(), bundled);
}

TEST_F(BrowserOpTest, ALeftoverBrowserIsClosedOnlyWhenOneIsRecorded) {
  const std::string profile = config() + "/browser-profile";
  EXPECT_EQ(profile_folder(), profile);
  // Nothing recorded: nothing is tried, and nothing made.
  close_leftover_browser();
  EXPECT_FALSE(fs::exists(profile));

  // The pid file names this test, which runs on no browser profile: the
  // close is tried, leaves the process alone and clears the record.
  const std::string pid_file =
      dir.write("config/browser-profile/orvo-browser.pid", std::to_string(getpid()));
  close_leftover_browser();
  EXPECT_FALSE(fs::exists(pid_file));
}

// The runner's operation on the headless browser installed on this system,
// handed over through ORVO_BROWSER_BIN with --no-sandbox (needed as root).
class RealBrowserOp : public BrowserOpTest {
 protected:
  RealBrowserOp() {
    server.on("GET", "/", page("<title>첫 쪽</title><a href=\"/away\">멀리</a>"));
    server.on("GET", "/away", testing_support::redirect_answer(other_host("/landing")));
    server.on("GET", "/landing", page("<title>바깥</title><p>바깥 내용</p>"));
    allow = {"127.0.0.1:" + std::to_string(server.port())};
  }
  ~RealBrowserOp() override { launch::close_browser(profile_folder()); }

  static testing_support::Answer page(std::string body) {
    testing_support::Answer a;
    a.body = std::move(body);
    a.content_type = "text/html; charset=utf-8";
    return a;
  }
  std::string url(std::string_view path) const { return server.url() + std::string(path); }
  // The same server under a host name the allow list does not hold.
  std::string other_host(std::string_view path) const {
    return "http://localhost:" + std::to_string(server.port()) + std::string(path);
  }
  json::Value outcome(const wire::Reply& r) const {
    const auto* b = std::get_if<wire::reply::Browser>(&r);
    EXPECT_TRUE(b) << reply_text(r);
    return b ? b->outcome : json::Value();
  }
  json::Value run(Mode mode, const std::string& action, bool approved = false) {
    return outcome(op(mode, action, approved, allow));
  }

  // Browser processes (the browser and its helpers) running on the profile.
  static size_t browsers_on_profile() {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") == std::string::npos &&
          launch::runs_with_argument(std::stoi(name), "--user-data-dir=" + profile_folder()))
        ++n;
    }
    return n;
  }
  size_t starts() const {
    std::error_code ec;
    if (!fs::exists(dir.file("starts"), ec)) return 0;
    const std::string s = testing_support::read_file(dir.file("starts"));
    return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
  }

  // Whether the page asked its server for /marker: a page does once all
  // it tried has ended. The bound only stops a broken page from holding
  // the test for ever.
  bool marker_came() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (server.count("GET", "/marker") == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return server.count("GET", "/marker") == 1;
  }

  // The test servers' certificates come from an authority of their own; the
  // browser's requests go on directly unless a test sets a proxy.
  ScopedEnv browser_env{
      {{"HOME", dir.path()},
       {"HTTP_PROXY", std::nullopt},
       {"http_proxy", std::nullopt},
       {"HTTPS_PROXY", std::nullopt},
       {"https_proxy", std::nullopt},
       {"ALL_PROXY", std::nullopt},
       {"all_proxy", std::nullopt},
       {"ORVO_BROWSER_BIN", dir.write_program("bin/chromium-headless-shell",
                                              "#!/bin/sh\necho start >> '" + dir.file("starts") +
                                                  "'\nexec /usr/bin/chromium-headless-shell "
                                                  "--no-sandbox --ignore-certificate-errors "
                                                  "\"$@\"\n")}}};
  testing_support::TestServer server;
  std::vector<std::string> allow;
};

std::string member(const json::Value& v, std::string_view name) {
  const json::Value* m = v.find(name);
  return !m ? "absent" : m->is_string() ? m->as_string() : json::to_compact_text(*m);
}

// The mark of the first element whose line begins with `line`.
std::string ref_after(const std::string& text, std::string_view line) {
  const size_t start = text.find(line);
  const size_t at = text.find("[ref=", start);
  if (start == std::string::npos || at == std::string::npos) return "missing";
  return text.substr(at + 5, text.find(']', at) - at - 5);
}

TEST_F(RealBrowserOp, APageThatLeavesTheAllowListGoesBackToABlankPage) {
  json::Value o = run(Mode::ReadOnly, R"({"action":"open","url":")" + url("/") + R"("})");
  EXPECT_EQ(member(o, "ok"), "true") << json::to_compact_text(o);
  EXPECT_EQ(member(o, "title"), "첫 쪽");

  // A link the user approved, to a page that sends the browser elsewhere.
  const std::string ref = ref_after(member(o, "text"), "- link");
  EXPECT_EQ(reply_text(op(Mode::Ask, R"({"action":"click","ref":")" + ref + R"("})", false, allow)),
            "refused: 승인이 필요한 브라우저 조작입니다");
  // The redirect may end after the click has answered; the next action
  // finds the page outside the list then.
  o = run(Mode::Ask, R"({"action":"click","ref":")" + ref + R"("})", true);
  for (int i = 0; i < 100 && member(o, "ok") == "true"; ++i)
    o = run(Mode::ReadOnly, R"({"action":"snapshot"})");
  EXPECT_EQ(json::to_compact_text(o),
            R"({"error":"허용하지 않은 주소(localhost)로 넘어가 빈 페이지로 되돌렸습니다",)"
            R"("ok":false,"title":"","truncated":false,"url":""})");
  EXPECT_EQ(member(run(Mode::ReadOnly, R"({"action":"snapshot"})"), "url"), "about:blank");

  // An open that is redirected out of the list ends the same way.
  o = run(Mode::ReadOnly, R"({"action":"open","url":")" + url("/away") + R"("})");
  EXPECT_EQ(member(o, "error"), "허용하지 않은 주소(localhost)로 넘어가 빈 페이지로 되돌렸습니다");
  EXPECT_EQ(member(run(Mode::ReadOnly, R"({"action":"text"})"), "url"), "about:blank");

  // The host the redirect named is refused when asked for directly.
  EXPECT_EQ(
      reply_text(op(Mode::Auto, R"({"action":"open","url":")" + other_host("/landing") + R"("})",
                    true, allow)),
      "refused: 이번 작업에서 허용하지 않은 주소입니다");
}

TEST_F(RealBrowserOp, APageOutsideTheListCannotClaimAnAllowedAddress) {
  // Each page, opened while the list held its host, would have the address
  // check read the allowed address, or none at all, from its own script.
  const struct {
    std::string path;
    std::string script;
  } cases[] = {
      {"/claims", "JSON.stringify = () => '[\"" + url("/") + "\",\"첫 쪽\"]';"},
      {"/throws", "JSON.stringify = () => { throw new Error('없음'); };"},
  };
  const std::vector<std::string> listed = allow;
  for (const auto& c : cases) {
    server.on("GET", c.path,
              page("<title>바깥</title><p>바깥 내용</p><script>" + c.script + "</script>"));
    allow = listed;
    allow.push_back("localhost:" + std::to_string(server.port()));
    json::Value o =
        run(Mode::ReadOnly, R"({"action":"open","url":")" + other_host(c.path) + R"("})");
    ASSERT_EQ(member(o, "ok"), "true") << json::to_compact_text(o);
    // The next task's list does not hold it.
    allow = listed;
    o = run(Mode::ReadOnly, R"({"action":"snapshot"})");
    EXPECT_EQ(json::to_compact_text(o),
              R"({"error":"허용하지 않은 주소(localhost)로 넘어가 빈 페이지로 되돌렸습니다",)"
              R"("ok":false,"title":"","truncated":false,"url":""})")
        << c.path;
    EXPECT_EQ(member(run(Mode::ReadOnly, R"({"action":"snapshot"})"), "url"), "about:blank");
  }
}

TEST_F(RealBrowserOp, AddressTitleTextErrorAndTargetAreMasked) {
  server.on("GET", "/secret",
            page("<title>ghp_0123456789abcdefghijABCDEFGHIJ</title>"
                 "<p>key AKIAIOSFODNN7EXAMPLE here</p>"
                 "<button>glpat-abcdefghij012345</button>"
                 "<select aria-label=\"고르기\"><option>하나</option></select>"));
  const std::string address = url("/secret?t=ghp_0123456789abcdefghijABCDEFGHIJ");
  json::Value o = run(Mode::Auto, R"({"action":"open","url":")" + address + R"("})");
  EXPECT_EQ(member(o, "url"), url("/secret?t=[MASKED:token]"));
  EXPECT_EQ(member(o, "title"), "[MASKED:token]");
  const std::string text = member(o, "text");
  EXPECT_THAT(text, HasSubstr("- key [MASKED:aws_key] here\n"));
  EXPECT_THAT(text, HasSubstr("- button \"[MASKED:token]\" [ref="));

  EXPECT_THAT(member(run(Mode::Auto, R"({"action":"text"})"), "text"),
              HasSubstr("key [MASKED:aws_key] here"));
  o = run(Mode::Auto, R"({"action":"click","ref":")" + ref_after(text, "- button") + R"("})");
  EXPECT_EQ(member(o, "target"), "button \"[MASKED:token]\"");
  o = run(Mode::Auto, R"({"action":"select","ref":")" + ref_after(text, "- combobox") +
                          R"(","value":"ghp_0123456789abcdefghijABCDEFGHIJ"})");
  EXPECT_EQ(member(o, "error"), "[MASKED:token] 라는 선택지가 없다");
}

TEST_F(RealBrowserOp, OpensAtOnceOnAFreshProfileShareOneBrowser) {
  const std::vector<std::string> pages = {"/one", "/two", "/three"};
  for (const std::string& path : pages)
    server.on("GET", path, page("<title>" + path.substr(1) + "</title><p>" + path + "</p>"));
  std::vector<json::Value> outcomes(pages.size());
  {
    std::vector<std::jthread> jobs;
    for (size_t i = 0; i < pages.size(); ++i) {
      jobs.emplace_back([&, i] {
        outcomes[i] = run(Mode::ReadOnly, R"({"action":"open","url":")" + url(pages[i]) + R"("})");
      });
    }
  }
  // Each open answers for the page it opened, on the one browser started.
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(member(outcomes[i], "ok"), "true") << json::to_compact_text(outcomes[i]);
    EXPECT_EQ(member(outcomes[i], "url"), url(pages[i]));
    EXPECT_EQ(member(outcomes[i], "title"), pages[i].substr(1));
  }
  EXPECT_EQ(starts(), 1u);
  EXPECT_GT(browsers_on_profile(), 0u);

  // The detach's close leaves nothing of it running.
  close_leftover_browser();
  EXPECT_EQ(browsers_on_profile(), 0u);
  EXPECT_FALSE(fs::exists(profile_folder() + "/" + std::string(launch::kPidFileName)));
}

TEST(BrowserGuard, ListedHostsMayBeLocalOthersOnlyPublic) {
  web::net::ScriptedResolver dns;
  dns.add("docs.test", {"10.0.0.5"});
  dns.add("cdn.test", {"93.184.215.14"});
  dns.add("evil.test", {"127.0.0.1"});
  dns.add("intra.test", {"192.168.1.10"});
  dns.add("127.0.0.1", {"127.0.0.1"});
  const std::string local =
      " 는 사내망·이 컴퓨터 주소라 열지 않는다. 관리자가 정책 web.hosts 에 적은 주소만 연다";
  const struct {
    std::vector<std::string> allow;
    const char* host;
    uint16_t port;
    std::string verdict;
  } cases[] = {
      {{"docs.test", "127.0.0.1:8000"}, "docs.test", 443, "allowed"},
      {{"docs.test", "127.0.0.1:8000"}, "127.0.0.1", 8000, "allowed"},
      // A listed page's public resources.
      {{"docs.test"}, "cdn.test", 443, "allowed"},
      {{}, "cdn.test", 80, "allowed"},
      {{"docs.test", "127.0.0.1:8000"}, "127.0.0.1", 8001, "127.0.0.1" + local},
      {{"docs.test"}, "evil.test", 80, "evil.test" + local},
      {{"docs.test"}, "intra.test", 80, "intra.test" + local},
      {{}, "docs.test", 443, "docs.test" + local},
  };
  for (const auto& c : cases) {
    const auto r = host::resolve_allowed(guard_rules(c.allow), c.host, c.port, dns);
    EXPECT_EQ(r ? "allowed" : r.error().message(), c.verdict) << c.host << ":" << c.port;
  }
}

TEST_F(RealBrowserOp, TheBrowsersOwnRequestsReachNoUnlistedLocalHost) {
  // A second server on this computer that the allow list does not name.
  testing_support::TestServer outside;
  const std::string port = std::to_string(outside.port());
  const std::string there = "http://127.0.0.1:" + port;
  const std::string there_by_name = "http://localhost:" + port;
  // The page asks for the unlisted server in every way it can; once each
  // has ended (loaded, failed or committed elsewhere) it asks its own server
  // for /marker.
  server.on("GET", "/hop",
            page("<body onload=\"location='" + there + "/nav-in-frame?leak=1'\">hop</body>"));
  server.on("GET", "/marker", page("marker"));
  server.on("GET", "/leaky",
            page(R"(<title>새는 쪽</title><script>var done = {};</script>
<img src=")" + there +
                 R"(/img?leak=2" onload="done.img=1" onerror="done.img=1">
<iframe src=")" + there_by_name +
                 R"(/frame?leak=3" onload="done.frame=1"></iframe>
<iframe src="/hop" onload="done.hop=(done.hop||0)+1"></iframe>
<script>
fetch(')" + there +
                 R"(/fetch?leak=4').catch(() => 0).then(() => done.fetch = 1);
var ws = new WebSocket('ws://127.0.0.1:)" +
                 port + R"(/ws?leak=5');
ws.onclose = () => done.ws = 1;
var popup = window.open(')" +
                 there + R"(/popup?leak=6');
var wait = setInterval(() => {
  if (!done.popup) {
    try { popup.document.body; } catch (e) { done.popup = 1; popup.close(); }
  }
  if (done.img && done.frame && done.hop >= 2 && done.fetch && done.ws && done.popup) {
    clearInterval(wait);
    fetch('/marker?' + Object.keys(done).join());
  }
}, 50);
</script>)"));
  json::Value o = run(Mode::ReadOnly, R"({"action":"open","url":")" + url("/leaky") + R"("})");
  EXPECT_EQ(member(o, "title"), "새는 쪽") << json::to_compact_text(o);
  ASSERT_TRUE(marker_came());

  // A script that sends the page itself there.
  server.on("GET", "/leave", page("<script>location='" + there + "/nav?leak=7'</script>"));
  o = run(Mode::ReadOnly, R"({"action":"open","url":")" + url("/leave") + R"("})");
  for (int i = 0; i < 100 && member(o, "ok") == "true"; ++i)
    o = run(Mode::ReadOnly, R"({"action":"snapshot"})");
  EXPECT_EQ(member(o, "error"), "허용하지 않은 주소(127.0.0.1)로 넘어가 빈 페이지로 되돌렸습니다");

  std::string seen;
  for (const auto& r : outside.requests()) seen += r.method + " " + r.target + "\n";
  EXPECT_EQ(seen, "");
}

// Behind a proxy of the environment: what the guard lets through goes on
// the way the fetch would send it.
class RealBrowserBehindAProxy : public RealBrowserOp {
 protected:
  RealBrowserBehindAProxy() {
    server.on("GET", "/marker", page("marker"));
    secure.on("GET", "/secure", page("<title>보안 쪽</title><p>안쪽</p>"));
    allow.push_back("localhost:" + std::to_string(secure.port()));
  }
  // The page's requests that reach this computer's server by the address
  // and by the name, each unlisted, have all ended once it asks for /marker.
  std::string leaky_page() const {
    std::string html = R"html(<title>첫 쪽</title><script>
var left = 3;
function done() { if (--left == 0) fetch('/marker'); }
</script>
<img src="http://127.0.0.1:PORT/img?leak=1" onload="done()" onerror="done()">
<img src="http://localhost:PORT/img?leak=2" onload="done()" onerror="done()">
<script>fetch('https://localhost:PORT/fetch?leak=3').catch(() => 0).then(done);</script>)html";
    const std::string port = std::to_string(outside.port());
    for (size_t at; (at = html.find("PORT")) != std::string::npos;) html.replace(at, 4, port);
    return html;
  }
  std::string secure_url_by_name() const {
    return "https://localhost:" + std::to_string(secure.port()) + "/secure";
  }
  // Requests the proxy passed on, as it logged them.
  bool proxy_saw(const std::string& text) const {
    return proxy.log().find(text) != std::string::npos;
  }

  // Started with the system's PATH; the test's own holds no programs.
  static std::unique_ptr<testing_support::Tinyproxy> start_proxy() {
    const ScopedEnv path(ScopedEnv::Values{{"PATH", "/usr/local/bin:/usr/bin:/bin"}});
    return std::make_unique<testing_support::Tinyproxy>();
  }

  std::unique_ptr<testing_support::Tinyproxy> proxy_ = start_proxy();
  const testing_support::Tinyproxy& proxy = *proxy_;
  testing_support::TestServer secure{{.tls = true}};
  testing_support::TestServer outside;
  ScopedEnv proxy_env{{{"HTTP_PROXY", proxy.url()},
                       {"HTTPS_PROXY", proxy.url()},
                       {"NO_PROXY", std::nullopt},
                       {"no_proxy", std::nullopt}}};
};

TEST_F(RealBrowserBehindAProxy, PagesGoThroughTheEnvironmentsProxy) {
  server.on("GET", "/", page(leaky_page()));
  json::Value o = run(Mode::ReadOnly, R"({"action":"open","url":")" + url("/") + R"("})");
  EXPECT_EQ(member(o, "title"), "첫 쪽") << json::to_compact_text(o);
  ASSERT_TRUE(marker_came());
  // Plain http in absolute form: the proxy passed it on.
  EXPECT_TRUE(proxy_saw("GET " + url("/") + " HTTP/1.1")) << proxy.log();
  for (const auto& seen : server.requests())
    EXPECT_NE(seen.header("Via").find("tinyproxy"), std::string::npos) << seen.target;

  // https through a tunnel of the proxy.
  const std::string secure_url = secure_url_by_name();
  o = run(Mode::ReadOnly, R"({"action":"open","url":")" + secure_url + R"("})");
  EXPECT_EQ(member(o, "title"), "보안 쪽") << json::to_compact_text(o);
  EXPECT_EQ(member(o, "url"), secure_url);
  EXPECT_TRUE(proxy_saw("CONNECT localhost:" + std::to_string(secure.port()))) << proxy.log();

  // The unlisted server got nothing, through the proxy either.
  EXPECT_TRUE(outside.requests().empty());
  EXPECT_FALSE(proxy_saw(":" + std::to_string(outside.port()))) << proxy.log();
}

TEST_F(RealBrowserBehindAProxy, HostsNoProxyNamesGoDirect) {
  const ScopedEnv no_proxy(
      ScopedEnv::Values{{"no_proxy", "example.test, 127.0.0.1,.localhost,localhost"}});
  server.on("GET", "/", page("<title>첫 쪽</title>"));
  json::Value o = run(Mode::ReadOnly, R"({"action":"open","url":")" + url("/") + R"("})");
  EXPECT_EQ(member(o, "title"), "첫 쪽") << json::to_compact_text(o);
  o = run(Mode::ReadOnly, R"({"action":"open","url":")" + secure_url_by_name() + R"("})");
  EXPECT_EQ(member(o, "title"), "보안 쪽") << json::to_compact_text(o);

  ASSERT_FALSE(server.requests().empty());
  for (const auto& seen : server.requests()) EXPECT_FALSE(seen.has_header("Via")) << seen.target;
  EXPECT_EQ(secure.count("GET", "/secure"), 1u);
  EXPECT_FALSE(proxy_saw(std::to_string(server.port()))) << proxy.log();
  EXPECT_FALSE(proxy_saw(std::to_string(secure.port()))) << proxy.log();
}

}  // namespace
}  // namespace browser
