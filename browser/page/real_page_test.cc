// The page driver against the headless browser installed on this system, on
// pages served from loopback. As root the browser starts only with
// --no-sandbox, which the program never adds on its own: the tests hand it
// over through ORVO_BROWSER_BIN with a wrapper that also notes each start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/utf8.h"
#include "browser/launch/port_file.h"
#include "browser/page/driver.h"
#include "testing/process.h"
#include "testing/scoped_env.h"
#include "testing/server.h"

namespace browser::page {
namespace {

namespace fs = std::filesystem;
namespace wire = remote::wire;
namespace action = remote::wire::action;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::Answer;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::TestServer;

Answer html(std::string body) {
  Answer a;
  a.body = std::move(body);
  a.content_type = "text/html; charset=utf-8";
  return a;
}

constexpr const char* kFirstPage = R"(<!doctype html><html><head><title>첫 쪽</title></head><body>
<h1>시작</h1>
<a href="/second">다음 쪽</a>
<form action="/search"><input name="q" aria-label="검색어"><button type="submit">찾기</button></form>
<select aria-label="과일" onchange="document.title='고름 '+this.value">
<option value="a">사과</option><option value="b">  배  </option></select>
<button onclick="document.title='눌렀음'">누르기</button>
<div style="position:fixed;left:0;top:60%;width:100%;height:40%"
 onclick="document.title='아래를 눌렀음'">아래 절반</div>
</body></html>)";

class RealPage : public ::testing::Test {
 protected:
  RealPage() {
    config.profile = dir.file("config/orvo/browser-profile");
    config.limit = 12000;
    config.start_timeout = 120;
    server.on("GET", "/", html(kFirstPage));
    server.on("GET", "/second", html("<title>둘째 쪽</title><p>둘째 쪽 내용</p>"));
    server.on("GET", "/search", html("<title>결과</title><p>찾은 것</p>"));
  }
  ~RealPage() override { launch::close_browser(config.profile); }

  std::string url(std::string_view path) const { return server.url() + std::string(path); }
  size_t starts() const {
    std::error_code ec;
    if (!fs::exists(dir.file("starts"), ec)) return 0;
    const std::string s = testing_support::read_file(dir.file("starts"));
    return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
  }
  wire::Outcome run(const wire::Action& a) { return run_action(config, a); }
  // A navigation that an action starts (a link, a form, the history) may end
  // after the action has answered: the outcome, or that of the snapshots
  // after it, once the page is at `address`.
  wire::Outcome at(wire::Outcome o, const std::string& address) {
    for (int i = 0; i < 100 && o.ok && o.url != address; ++i) o = run(action::Snapshot{});
    return o;
  }

  TempDir dir;
  ScopedEnv env{{{"HOME", dir.path()},
                 {"XDG_CONFIG_HOME", std::nullopt},
                 {"XDG_CACHE_HOME", std::nullopt},
                 {"ORVO_BROWSER_BIN",
                  dir.write_program("bin/chromium-headless-shell",
                                    "#!/bin/sh\necho start >> '" + dir.file("starts") +
                                        "'\nexec /usr/bin/chromium-headless-shell --no-sandbox "
                                        "\"$@\"\n")}}};
  TestServer server;
  launch::Config config;
};

// The mark the snapshot gives the element whose line begins with `line`
// (after its indent).
std::string ref_of(const wire::Outcome& o, const std::string& line) {
  size_t at = o.text.find(line);
  while (at != std::string::npos && at > 0 && o.text[at - 1] != '\n' && o.text[at - 1] != ' ')
    at = o.text.find(line, at + 1);
  if (at == std::string::npos) return "missing";
  const std::string_view rest = std::string_view(o.text).substr(at, o.text.find('\n', at) - at);
  const size_t mark = rest.find("[ref=");
  if (mark == std::string_view::npos) return "missing";
  return std::string(rest.substr(mark + 5, rest.find(']', mark) - mark - 5));
}

std::string show(const wire::Outcome& o) {
  return "ok=" + std::to_string(o.ok) + " url=" + o.url + " title=" + o.title +
         " error=" + o.error.value_or("-") + " target=" + o.target.value_or("-") + "\n" + o.text;
}

TEST_F(RealPage, EveryActionWorksOnTheSameTab) {
  const wire::Outcome first = run(action::Open{" " + url("/") + " "});
  ASSERT_TRUE(first.ok) << show(first);
  EXPECT_EQ(first.url, url("/"));
  EXPECT_EQ(first.title, "첫 쪽");
  EXPECT_FALSE(first.target);
  EXPECT_THAT(first.text, StartsWith("- heading \"시작\" [h1]\n- link \"다음 쪽\" [ref=e"));
  EXPECT_THAT(first.text, HasSubstr("- 아래 절반\n"));
  EXPECT_EQ(run(action::Snapshot{}).text, first.text);

  const std::string fruit = ref_of(first, "- combobox \"과일\"");
  wire::Outcome o = run(action::Select{fruit, "배"});
  EXPECT_EQ(o.title, "고름 b") << show(o);
  EXPECT_THAT(o.target.value_or(""), StartsWith("select"));
  EXPECT_THAT(o.text, HasSubstr("- combobox \"과일\" 값=\"배\""));
  o = run(action::Select{fruit, "a"});
  EXPECT_EQ(o.title, "고름 a") << show(o);

  o = run(action::Click{ref_of(first, "- button \"누르기\"")});
  EXPECT_EQ(o.title, "눌렀음") << show(o);
  EXPECT_EQ(o.target, "button \"누르기\"");

  o = run(action::ClickXy{50, 80});
  EXPECT_EQ(o.title, "아래를 눌렀음") << show(o);
  EXPECT_EQ(o.target, "div \"아래 절반\"");

  // A type replaces what the box held; an empty one clears it.
  const std::string box = ref_of(first, "- textbox \"검색어\"");
  o = run(action::Type{box, "사과 주스", false});
  EXPECT_THAT(o.text, HasSubstr("- textbox \"검색어\" 값=\"사과 주스\" [ref=" + box + "]"))
      << show(o);
  EXPECT_EQ(o.target, "input \"검색어\"");
  EXPECT_EQ(run(action::Type{box, "", false}).text, first.text);
  o = run(action::Type{box, "배", false});
  EXPECT_THAT(o.text, HasSubstr("- textbox \"검색어\" 값=\"배\" [ref=")) << show(o);

  o = at(run(action::Key{" Return "}), url("/search?q=%EB%B0%B0"));
  EXPECT_EQ(o.url, url("/search?q=%EB%B0%B0")) << show(o);
  EXPECT_EQ(o.title, "결과");
  EXPECT_EQ(o.text, "- 찾은 것\n");

  o = at(run(action::Back{}), url("/"));
  EXPECT_EQ(o.url, url("/")) << show(o);
  o = at(run(action::Type{ref_of(o, "- textbox \"검색어\""), "귤", true}),
         url("/search?q=%EA%B7%A4"));
  EXPECT_EQ(o.url, url("/search?q=%EA%B7%A4")) << show(o);

  o = at(run(action::Back{}), url("/"));
  o = run(action::Click{ref_of(o, "- link \"다음 쪽\"")});
  EXPECT_EQ(o.target, "a \"다음 쪽\"");
  o = at(o, url("/second"));
  EXPECT_EQ(o.url, url("/second")) << show(o);

  o = run(action::Screenshot{});
  EXPECT_TRUE(o.ok) << show(o);
  EXPECT_EQ(o.url, url("/second"));
  EXPECT_EQ(o.title, "둘째 쪽");
  EXPECT_THAT(o.jpeg_b64.value_or(""), StartsWith("/9j/"));  // FF D8 FF: a JPEG
  EXPECT_EQ(o.text, "");

  o = run(action::Text{});
  EXPECT_TRUE(o.ok) << show(o);
  EXPECT_EQ(o.text, "둘째 쪽 내용");
  EXPECT_EQ(o.title, "둘째 쪽");
  EXPECT_FALSE(o.truncated);
  EXPECT_FALSE(o.jpeg_b64);

  EXPECT_EQ(starts(), 1u);
  const std::string port_file = config.profile + "/" + std::string(launch::kPortFileName);
  EXPECT_TRUE(fs::exists(port_file));
  o = run(action::Close{});
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.url, "");
  EXPECT_FALSE(fs::exists(port_file));
}

TEST_F(RealPage, FailuresComeBackInTheOutcome) {
  // Neither a refused address nor a close starts a browser.
  const auto expect_failure = [](const wire::Outcome& o, std::string_view error) {
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error.value_or("none"), error) << show(o);
    EXPECT_EQ(o.url + o.title + o.text, "");
    EXPECT_FALSE(o.target);
  };
  expect_failure(run(action::Open{"file:///etc/passwd"}),
                 "http:// 나 https:// 로 시작하는 주소만 연다");
  EXPECT_TRUE(run(action::Close{}).ok);
  EXPECT_EQ(starts(), 0u);

  // The new tab's blank page is the first of its history.
  expect_failure(run(action::Back{}), "뒤로 갈 페이지가 없다");
  ASSERT_TRUE(run(action::Open{url("/")}).ok);
  expect_failure(run(action::Click{"e99999999"}),
                 "e99999999 는 지금 화면에 없다. snapshot 을 다시 보고 고른다");
  expect_failure(run(action::Type{"ex", "a", false}),
                 "ref 는 snapshot 에 나온 e<숫자> 모양이어야 한다");
  expect_failure(run(action::Key{"F5"}),
                 "key 는 Enter·Tab·Escape·Backspace·ArrowDown·ArrowUp·PageDown·PageUp·Space "
                 "가운데 하나다");
  expect_failure(run(action::ClickXy{100.5, 0}),
                 "x·y 는 화면 너비·높이에 대한 0~100 사이 백분율이다");
  const wire::Outcome page = run(action::Snapshot{});
  expect_failure(run(action::Select{ref_of(page, "- combobox \"과일\""), "포도"}),
                 "포도 라는 선택지가 없다");
  expect_failure(
      run(action::Open{"http://127.0.0.1:" + std::to_string(testing_support::refused_port())}),
      "페이지를 열지 못했다: net::ERR_CONNECTION_REFUSED");
  EXPECT_EQ(starts(), 1u);
}

TEST_F(RealPage, TextsAndSnapshotsStopAtTheLimit) {
  server.on("GET", "/long", html("<body>" + [] {
              std::string s;
              for (int i = 0; i < 12001; ++i) s += "가";
              return s;
            }() + "</body>"));
  Answer picture;
  picture.body = R"(<svg xmlns="http://www.w3.org/2000/svg"><text y="20">그림</text></svg>)";
  picture.content_type = "image/svg+xml";
  server.on("GET", "/picture.svg", picture);
  std::string links = "<title>목록</title>";
  for (int i = 0; i < 50; ++i) links += "<p><a href=\"/" + std::to_string(i) + "\">링크</a></p>";
  server.on("GET", "/links", html(links));

  ASSERT_TRUE(run(action::Open{url("/long")}).ok);
  wire::Outcome o = run(action::Text{});
  EXPECT_EQ(utf8::length(o.text), 12000u);
  EXPECT_TRUE(o.truncated);

  ASSERT_TRUE(run(action::Open{url("/picture.svg")}).ok);
  o = run(action::Text{});
  EXPECT_TRUE(o.ok) << show(o);
  EXPECT_EQ(o.text, "");
  EXPECT_FALSE(o.truncated);

  config.limit = 200;
  o = run(action::Open{url("/links")});
  EXPECT_TRUE(o.ok) << show(o);
  EXPECT_TRUE(o.truncated);
  EXPECT_THAT(o.text, HasSubstr("- link \"링크\" [ref=e"));
  EXPECT_THAT(o.text,
              ::testing::EndsWith("(화면이 길어 여기서 잘랐다. 필요한 부분은 text 로 읽거나 아래로 "
                                  "스크롤(key PageDown)한다)\n"));
}

TEST_F(RealPage, AClickOnAnElementWithoutABoxUsesThePagesOwnClick) {
  // A click at a point would land on the cover.
  server.on("GET", "/boxless",
            html("<title>상자</title><select aria-label=\"목록\"><option>둘</option>"
                 "<option onclick=\"document.title='눌렀음'\">상자 없는 것</option></select>"
                 "<div style=\"position:fixed;inset:0\" onclick=\"document.title='덮개'\"></div>"));
  const wire::Outcome page = run(action::Open{url("/boxless")});
  const wire::Outcome o = run(action::Click{ref_of(page, "- option \"상자 없는 것\"")});
  EXPECT_EQ(o.title, "눌렀음") << show(o);
}

}  // namespace
}  // namespace browser::page
