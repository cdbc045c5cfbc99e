// The page driver against the headless browser installed on this system, on
// pages served from loopback. As root the browser starts only with
// --no-sandbox, which the program never adds on its own: the tests hand it
// over through ORVO_BROWSER_BIN with a wrapper that also notes each start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "base/utf8.h"
#include "browser/launch/detached.h"
#include "browser/page/driver.h"
#include "os/proc.h"
#include "testing/ordinary_user.h"
#include "testing/process.h"
#include "testing/scoped_env.h"
#include "testing/server.h"

namespace browser::page {
namespace {

namespace fs = std::filesystem;
namespace wire = remote::wire;
namespace action = remote::wire::action;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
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

// What the server holds an answer back on until the test opens it.
class Gate {
 public:
  void open() {
    {
      const std::lock_guard lock(mu_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu_);
    opened_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable opened_;
  bool open_ = false;
};

class RealPage : public ::testing::Test {
 protected:
  RealPage() {
    config.profile = dir.file("config/orvo/browser-profile");
    config.limit = 12000;
    config.start_timeout = 120;
    server.on("GET", "/", html(kFirstPage));
    server.on("GET", "/second", html("<title>둘째 쪽</title><p>둘째 쪽 내용</p>"));
    server.on("GET", "/search", html("<title>결과</title><p>찾은 것</p>"));
    server.on("GET", "/cookies", [](const testing_support::SeenRequest& r) {
      return html("<title>쿠키</title><p>" + r.header("Cookie") + "</p>");
    });
  }
  ~RealPage() override {
    for (const auto& gate : gates) gate->open();
    launch::close_browser(config.profile);
  }

  std::string url(std::string_view path) const { return server.url() + std::string(path); }
  size_t starts() const {
    std::error_code ec;
    if (!fs::exists(dir.file("starts"), ec)) return 0;
    const std::string s = testing_support::read_file(dir.file("starts"));
    return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
  }
  wire::Outcome run(const wire::Action& a) { return run_action(config, a); }
  // A gate that opens at the latest when the test ends.
  std::shared_ptr<Gate> gate() { return gates.emplace_back(std::make_shared<Gate>()); }
  pid_t browser_pid() const {
    return std::stoi(
        testing_support::read_file(config.profile + "/" + std::string(launch::kPidFileName)));
  }
  // A navigation that an action starts (a link, a form, the history) may end
  // after the action has answered: the outcome, or that of the snapshots
  // after it, once the page is at `address`.
  wire::Outcome at(wire::Outcome o, const std::string& address) {
    for (int i = 0; i < 100 && o.ok && o.url != address; ++i) o = run(action::Snapshot{});
    return o;
  }
  // The outcome, or that of the snapshots after it, once the page's title
  // begins with `title`.
  wire::Outcome titled(wire::Outcome o, const std::string& title) {
    for (int i = 0; i < 100 && o.ok && !o.title.starts_with(title); ++i)
      o = run(action::Snapshot{});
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
  std::vector<std::shared_ptr<Gate>> gates;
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
  const std::string pid_file = config.profile + "/" + std::string(launch::kPidFileName);
  ASSERT_TRUE(fs::exists(pid_file));
  const pid_t pid = std::stoi(testing_support::read_file(pid_file));
  o = run(action::Close{});
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.url, "");
  EXPECT_FALSE(fs::exists(pid_file));
  EXPECT_FALSE(launch::runs_with_argument(pid, "--user-data-dir=" + config.profile));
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

TEST_F(RealPage, AReplyThatCannotBeReadFailsItsActionAndTheBrowserStays) {
  // The page's text is an array nested deeper than a reply may be read.
  server.on("GET", "/deep", html(R"page(<title>깊은 쪽</title><p>글</p><script>
let deep = 'x'; for (let n = 0; n < 200; ++n) deep = [deep];
Object.defineProperty(document.body, 'innerText', {get: () => deep});
</script>)page"));
  ASSERT_TRUE(run(action::Open{url("/deep")}).ok);
  const pid_t browser = browser_pid();
  // Were the reply passed over, the action would fail when this wait ends.
  config.start_timeout = 10;
  wire::Outcome o = run(action::Text{});
  EXPECT_FALSE(o.ok);
  EXPECT_THAT(o.error.value_or("none"),
              StartsWith("브라우저 응답을 읽지 못했다: recursion limit exceeded at line 1 column "))
      << show(o);
  o = run(action::Snapshot{});
  EXPECT_EQ(o.text, "- 글\n") << show(o);
  EXPECT_EQ(browser_pid(), browser);
}

TEST_F(RealPage, AddressAndTitleComeFromTheBrowserWhateverThePageRedefines) {
  const struct {
    std::string path;
    std::string page;
    std::string title;
  } cases[] = {
      {"/claims", R"(<title>진짜</title><script>
JSON.stringify = () => '["https://allowed.test/","가짜"]';</script><p>글</p>)",
       "진짜"},
      {"/throws", R"(<title>진짜</title><script>
Object.defineProperty(document, 'title', {get() { throw new Error('없음'); }});
</script><p>글</p>)",
       "진짜"},
      {"/untitled", "<p>글</p>", ""},
      // The browser shows these addresses without the root's slash and
      // with their escapes made text.
      {"/", "<p>글</p>", ""},
      {"/%EA%B8%80%20x", "<p>글</p>", ""},
      {"/l" + std::string(5000, 'x'), "<p>글</p>", ""},
      // A title the address merely ends with is still the page's own.
      {"/about", "<title>about</title><p>글</p>", "about"},
  };
  for (const auto& c : cases) {
    server.on("GET", c.path, html(c.page));
    for (const wire::Outcome& o :
         {run(action::Open{url(c.path)}), run(action::Text{}), run(action::Screenshot{})}) {
      EXPECT_TRUE(o.ok) << show(o);
      EXPECT_EQ(o.url, url(c.path)) << show(o);
      EXPECT_EQ(o.title, c.title) << show(o);
    }
  }
}

// A page that fills its history with long addresses (past what a reply
// may hold) takes no title from the pages opened after it in the tab.
TEST_F(RealPage, APageThatFloodsItsHistoryLeavesTheNextPagesTitle) {
  server.on("GET", "/flood", html(R"(<title>넘침</title><script>
for (let i = 0; i < 40; ++i) history.pushState({}, '', '/flood?' + i + 'a'.repeat(1900000));
</script><p>글</p>)"));
  server.on("GET", "/after", html("<title>다음 쪽</title><p>글</p>"));
  const wire::Outcome flooded = run(action::Open{url("/flood")});
  EXPECT_TRUE(flooded.ok) << show(flooded);
  EXPECT_EQ(flooded.title, "넘침") << show(flooded);
  const wire::Outcome after = run(action::Open{url("/after")});
  EXPECT_TRUE(after.ok) << show(after);
  EXPECT_EQ(after.url, url("/after")) << show(after);
  EXPECT_EQ(after.title, "다음 쪽") << show(after);
}

// A page that keeps moving within itself (its history entry replaced every
// few milliseconds) is still where it was for every action.
TEST_F(RealPage, APageThatMovesWithinItselfKeepsItsAddressAndTitle) {
  server.on("GET", "/moving", html(R"(<title>움직임</title><p>글</p><script>
setInterval(() => history.replaceState(null, '', '/moving?t=' + performance.now()), 5);
</script>)"));
  for (const wire::Outcome& o : {run(action::Open{url("/moving")}), run(action::Snapshot{}),
                                 run(action::Text{}), run(action::Screenshot{})}) {
    EXPECT_TRUE(o.ok) << show(o);
    EXPECT_THAT(o.url, StartsWith(url("/moving"))) << show(o);
    EXPECT_EQ(o.title, "움직임") << show(o);
  }
}

// A page whose texts hold halves of UTF-16 pairs: alone (a script cut a
// string inside an emoji) or as a whole pair. The button's text is 79
// characters and an emoji, so the label's first 80 characters end inside it.
constexpr const char* kHalves = R"page(<title>제목</title>
<p id="p"></p><button id="b"></button><input id="i" aria-label="상자">
<select id="s" aria-label="고르기"><option value="x"></option></select>
<script>
const lead = String.fromCharCode(0xD800), trail = String.fromCharCode(0xDC00);
document.title = 'a' + lead + 'b\u{1F600}c';
p.textContent = 'x' + trail + 'y\u{1F600}';
b.textContent = 'B'.repeat(79) + '\u{1F600}';
i.value = 'v' + lead;
s.options[0].text = 'o' + trail;
</script>)page";

TEST_F(RealPage, HalvesOfPairsReadAsReplacementsInEveryFieldAndPairsStayWhole) {
  server.on("GET", "/halves", html(kHalves));
  ASSERT_TRUE(run(action::Open{url("/")}).ok);
  // Past the wait of a reply, a reply passed over shows as a failure.
  config.start_timeout = 10;
  const std::string title = "a\uFFFDb\U0001F600c";
  const std::string button = std::string(79, 'B') + "\U0001F600";

  wire::Outcome o = run(action::Open{url("/halves")});
  ASSERT_TRUE(o.ok) << show(o);
  EXPECT_EQ(o.title, title);
  EXPECT_THAT(o.text, HasSubstr("- x\uFFFDy\U0001F600\n"));
  EXPECT_THAT(o.text, HasSubstr("- button \"" + button + "\" [ref="));
  EXPECT_THAT(o.text, HasSubstr("- textbox \"상자\" 값=\"v\uFFFD\" [ref="));
  EXPECT_THAT(o.text, HasSubstr("- combobox \"고르기\" 값=\"o\uFFFD\" [ref="));
  const std::string box = ref_of(o, "- textbox \"상자\"");
  const std::string choice = ref_of(o, "- combobox \"고르기\"");

  const wire::Outcome clicked = run(action::Click{ref_of(o, "- button")});
  EXPECT_EQ(clicked.target, "button \"" + std::string(79, 'B') + "\uFFFD\"") << show(clicked);
  EXPECT_EQ(clicked.title, title);
  o = run(action::Type{box, "w\U0001F600", false});
  EXPECT_EQ(o.target, "input \"v\uFFFD\"") << show(o);
  EXPECT_THAT(o.text, HasSubstr("값=\"w\U0001F600\"")) << show(o);
  o = run(action::Select{choice, "x"});
  EXPECT_TRUE(o.ok) << show(o);
  o = run(action::Text{});
  EXPECT_THAT(o.text, StartsWith("x\uFFFDy\U0001F600\n")) << show(o);
  EXPECT_EQ(o.title, title);
  o = run(action::Screenshot{});
  EXPECT_EQ(o.title, title) << show(o);
  EXPECT_EQ(o.url, url("/halves"));
}

TEST_F(RealPage, TitlesAndLabelsStopAtTheLimitWithTheMarkOfACut) {
  config.limit = 200;
  const struct {
    std::string path;
    std::string unit;  // the title is this, `times` over
    int times;
  } titles[] = {{"/long", "가", 1000000}, {"/pairs", "\U0001F600", 1000000}, {"/whole", "가", 200}};
  for (const auto& c : titles) {
    server.on("GET", c.path,
              html("<p>글</p><script>document.title = '" + c.unit + "'.repeat(" +
                   std::to_string(c.times) + ");</script>"));
    std::string title;
    for (int i = 0; i < std::min(c.times, 200); ++i) title += c.unit;
    for (const wire::Outcome& o :
         {run(action::Open{url(c.path)}), run(action::Text{}), run(action::Screenshot{})}) {
      EXPECT_EQ(o.title, title) << show(o);
      EXPECT_EQ(o.truncated, c.times > 200) << show(o);
    }
  }

  // The page's own slice gives the element's whole text to the label:
  // 'button "' and the text, and the closing quote while it fits.
  const struct {
    size_t text;
    std::string label;
    bool cut;
  } labels[] = {{1000, "button \"" + std::string(192, 'L'), true},
                {191, "button \"" + std::string(191, 'L') + "\"", false}};
  for (const auto& c : labels) {
    server.on("GET", "/label",
              html("<button>" + std::string(c.text, 'L') +
                   "</button><script>String.prototype.slice = function() { return String(this); "
                   "};</script>"));
    const wire::Outcome page = run(action::Open{url("/label")});
    const wire::Outcome o = run(action::Click{ref_of(page, "- button")});
    EXPECT_EQ(o.target, c.label) << show(o);
    EXPECT_EQ(o.truncated, c.cut) << show(o);
  }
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

// The listening TCP sockets of this computer as /proc/net/tcp and tcp6 show
// them to anyone: port and socket inode.
std::vector<std::pair<int, std::string>> listening_sockets() {
  std::vector<std::pair<int, std::string>> found;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode;
      if (state != "0A") continue;
      found.emplace_back(std::stoi(local.substr(local.find(':') + 1), nullptr, 16), inode);
    }
  }
  return found;
}

// Whether a connection to the port on loopback answers GET /json/version
// the way a DevTools endpoint does.
bool devtools_answers(int port) {
  for (const int family : {AF_INET, AF_INET6}) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    sockaddr_storage addr{};
    socklen_t len = 0;
    if (family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
      v4->sin_family = AF_INET;
      v4->sin_port = htons(static_cast<uint16_t>(port));
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *v4;
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(static_cast<uint16_t>(port));
      v6->sin6_addr = in6addr_loopback;
      len = sizeof *v6;
    }
    std::string answer;
    pollfd p{fd, POLLOUT, 0};
    if ((connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 || errno == EINPROGRESS) &&
        poll(&p, 1, 3000) == 1 && (p.revents & POLLOUT)) {
      const std::string ask = "GET /json/version HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      if (send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size())) {
        p = pollfd{fd, POLLIN, 0};
        char buf[4096];
        for (ssize_t n = 0; poll(&p, 1, 3000) == 1 && (n = recv(fd, buf, sizeof buf, 0)) > 0;)
          answer.append(buf, static_cast<size_t>(n));
      }
    }
    close(fd);
    if (answer.find("webSocketDebuggerUrl") != std::string::npos) return true;
  }
  return false;
}

// The socket inodes the processes hold: a process and all below it.
std::set<std::string> sockets_of_tree(pid_t root) {
  std::set<std::string> inodes;
  std::vector<pid_t> tree = {root};
  for (const auto& st : orvo::os::descendants_of(root, orvo::os::all_proc_stats()))
    tree.push_back(st.pid);
  for (const pid_t pid : tree) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
      const std::string link = fs::read_symlink(e.path(), ec).string();
      if (link.starts_with("socket:[")) inodes.insert(link.substr(8, link.size() - 9));
    }
  }
  return inodes;
}

TEST_F(RealPage, NoOtherUserGetsADevToolsAnswerAndEveryActionStillWorks) {
  const wire::Outcome first = run(action::Open{url("/")});
  ASSERT_TRUE(first.ok) << show(first);
  // A listener that answers as a DevTools endpoint would: the scan finds it.
  TestServer control;
  control.on("GET", "/json/version",
             testing_support::json_answer(
                 R"({"Browser":"x","webSocketDebuggerUrl":"ws://127.0.0.1/devtools/browser/x"})"));
  // Only the sockets of the browser (and the control) are tried, so that no
  // other program on this computer is disturbed.
  const pid_t browser = std::stoi(
      testing_support::read_file(config.profile + "/" + std::string(launch::kPidFileName)));
  std::set<std::string> candidates = sockets_of_tree(browser);
  for (const auto& [port, inode] : listening_sockets())
    if (port == control.port()) candidates.insert(inode);

  fs::create_directories(dir.file("nobody"));
  const std::string found = testing_support::as_ordinary_user(
      [&] {
        std::string ports;
        for (const auto& [port, inode] : listening_sockets())
          if (candidates.contains(inode) && devtools_answers(port))
            ports += std::to_string(port) + " ";
        return ports;
      },
      dir.file("nobody"));
  EXPECT_EQ(found, std::to_string(control.port()) + " ");

  // The runner itself still drives the page.
  EXPECT_EQ(run(action::Snapshot{}).text, first.text);
  wire::Outcome o = run(action::Click{ref_of(first, "- button \"누르기\"")});
  EXPECT_EQ(o.title, "눌렀음") << show(o);
  o = run(action::Type{ref_of(first, "- textbox \"검색어\""), "배", false});
  EXPECT_THAT(o.text, HasSubstr("- textbox \"검색어\" 값=\"배\" [ref=")) << show(o);
  EXPECT_TRUE(run(action::Close{}).ok);
  EXPECT_FALSE(launch::runs_with_argument(browser, "--user-data-dir=" + config.profile));
  EXPECT_EQ(starts(), 1u);
}

TEST_F(RealPage, ABrowserThatDiesOrHangsFailsTheActionAndTheNextStartsAnother) {
  const struct {
    int signal;
    std::string error;
  } cases[] = {
      {SIGKILL, "브라우저와 주고받지 못했다: 연결이 도중에 끊겼다"},
      {SIGSTOP, "브라우저와 주고받지 못했다: Connection timed out"},
  };
  const std::string pid_file = config.profile + "/" + std::string(launch::kPidFileName);
  size_t started = 0;
  for (const auto& c : cases) {
    config.start_timeout = 120;
    ASSERT_TRUE(run(action::Open{url("/")}).ok);
    ++started;
    const pid_t browser = std::stoi(testing_support::read_file(pid_file));
    // The page the browser asks for while the action waits: the browser
    // stops there, before the action can have its answer.
    server.on("GET", "/stop", [&](const testing_support::SeenRequest&) {
      launch::signal_process_group(browser, c.signal);
      return html("<title>멈춤</title>");
    });
    // A hang is given up after the wait of every reply, and the browser
    // after the probe's.
    config.start_timeout = 5;
    config.probe_wait = 500ms;
    const wire::Outcome o = run(action::Open{url("/stop")});
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error.value_or("none"), c.error) << show(o);
    EXPECT_FALSE(launch::runs_with_argument(browser, "--user-data-dir=" + config.profile));

    config.start_timeout = 120;
    const wire::Outcome next = run(action::Snapshot{});
    ++started;
    EXPECT_TRUE(next.ok) << show(next);
    EXPECT_EQ(next.url, "about:blank");
    EXPECT_EQ(starts(), started);
    EXPECT_NE(std::stoi(testing_support::read_file(pid_file)), browser);
    EXPECT_TRUE(run(action::Close{}).ok);
  }
}

// What an action that waited too long for a page says: the transport's
// time-out when nothing came, or the call's own words when events did.
const auto kNoAnswerInTime = ::testing::AnyOf("브라우저와 주고받지 못했다: Connection timed out",
                                              ::testing::EndsWith("에 제때 답하지 않았다"));

TEST_F(RealPage, APageSlowToAnswerFailsItsOpenAndTheBrowserKeepsItsPagesAndCookies) {
  server.on("GET", "/", testing_support::with_cookies(html(kFirstPage), {"kept=1; Path=/"}));
  const auto headers = gate();
  server.on("GET", "/slow", [headers](const testing_support::SeenRequest&) {
    headers->wait();
    return html("<title>늦은 쪽</title><p>늦게 온 내용</p>");
  });
  ASSERT_TRUE(run(action::Open{url("/")}).ok);
  const pid_t browser = browser_pid();

  // The open waits 5 s for its answer; the headers come after that.
  config.start_timeout = 5;
  wire::Outcome o = run(action::Open{url("/slow")});
  EXPECT_FALSE(o.ok);
  EXPECT_THAT(o.error.value_or("none"), kNoAnswerInTime) << show(o);

  // Once they come, the tab shows the page, in the same browser: its
  // address may change before its text has come in.
  headers->open();
  o = run(action::Snapshot{});
  for (int i = 0; i < 100 && (o.url != url("/slow") || o.text != "- 늦게 온 내용\n"); ++i)
    o = run(action::Snapshot{});
  EXPECT_EQ(o.url, url("/slow")) << show(o);
  EXPECT_EQ(o.text, "- 늦게 온 내용\n");
  config.start_timeout = 120;
  o = run(action::Open{url("/cookies")});
  EXPECT_EQ(o.text, "- kept=1\n") << show(o);
  EXPECT_EQ(browser_pid(), browser);
  EXPECT_EQ(starts(), 1u);
}

TEST_F(RealPage, ABusyLargePageCostsOnlyTheActionsThatWaitForIt) {
  server.on("GET", "/", testing_support::with_cookies(html(kFirstPage), {"kept=1; Path=/"}));
  // The page's script holds it until the test lets the script's own
  // request go: what comes after the script, 5 MB of text, waits for it.
  const auto script = gate();
  server.on("GET", "/held", [script](const testing_support::SeenRequest&) {
    script->wait();
    return html("");
  });
  std::string big =
      "<title>큰 쪽</title><script>const x = new XMLHttpRequest(); x.open('GET', '/held', false); "
      "x.send();</script><p>";
  while (big.size() < 500'000) big += "가나다라마바사 가나다라마바사 가나다라마바사<br>";
  server.on("GET", "/big", html(big + "</p>"));
  ASSERT_TRUE(run(action::Open{url("/")}).ok);
  const pid_t browser = browser_pid();

  config.start_timeout = 5;
  wire::Outcome o = run(action::Open{url("/big")});
  EXPECT_FALSE(o.ok);
  EXPECT_THAT(o.error.value_or("none"), kNoAnswerInTime) << show(o);
  // While the page is still held, an action that needs it fails in its own
  // time, and the browser stays.
  o = run(action::Text{});
  EXPECT_FALSE(o.ok);
  EXPECT_THAT(o.error.value_or("none"), kNoAnswerInTime) << show(o);
  EXPECT_EQ(browser_pid(), browser);

  script->open();
  o = run(action::Text{});
  for (int i = 0; i < 100 && !o.truncated; ++i) o = run(action::Text{});
  EXPECT_EQ(o.url, url("/big")) << show(o);
  EXPECT_EQ(o.title, "큰 쪽");
  EXPECT_EQ(utf8::length(o.text), 12000u);
  EXPECT_THAT(o.text, StartsWith("가나다라마바사 가나다라마바사 가나다라마바사\n"));
  config.start_timeout = 120;
  EXPECT_EQ(run(action::Open{url("/cookies")}).text, "- kept=1\n");
  EXPECT_EQ(browser_pid(), browser);
  EXPECT_EQ(starts(), 1u);
}

TEST_F(RealPage, AReplyOverSixtyFourMebibytesFailsItsActionAndThePageStaysAsItWas) {
  // After the click, the page's text is 70 MB: more than the 64 MiB a reply
  // may have. Escape makes it small again.
  server.on("GET", "/grow", html(R"page(<title>자라는 쪽</title>
<input aria-label="메모">
<button onclick="Object.defineProperty(document.body, 'innerText',
 {configurable: true, get: () => 'x'.repeat(70000000)})">키우기</button>
<script>addEventListener('keydown', e => {
 if (e.key === 'Escape') delete document.body.innerText; });</script>)page"));
  const wire::Outcome first = run(action::Open{url("/grow")});
  ASSERT_TRUE(first.ok) << show(first);
  const std::string box = ref_of(first, "- textbox \"메모\"");
  ASSERT_TRUE(run(action::Type{box, "적어 둔 글", false}).ok);
  const pid_t browser = browser_pid();

  ASSERT_TRUE(run(action::Click{ref_of(first, "- button \"키우기\"")}).ok);
  wire::Outcome o = run(action::Text{});
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error.value_or("none"), "브라우저 응답이 너무 크다") << show(o);

  o = run(action::Snapshot{});
  EXPECT_THAT(o.text, HasSubstr("- textbox \"메모\" 값=\"적어 둔 글\" [ref=" + box + "]"))
      << show(o);
  ASSERT_TRUE(run(action::Key{"escape"}).ok);
  o = run(action::Text{});
  EXPECT_TRUE(o.ok) << show(o);
  EXPECT_THAT(o.text, ::testing::EndsWith("키우기"));
  EXPECT_FALSE(o.truncated);
  EXPECT_EQ(browser_pid(), browser);
  EXPECT_EQ(starts(), 1u);
}

TEST_F(RealPage, APageThatNeverStopsItsScriptCostsOneActionNotEveryLaterOne) {
  // The page's script never ends: its tab answers nothing again, while the
  // browser itself still does.
  server.on("GET", "/spin", html("<title>돎</title><script>for (;;) {}</script>"));
  server.on("GET", "/", testing_support::with_cookies(html(kFirstPage), {"kept=1; Path=/"}));
  ASSERT_TRUE(run(action::Open{url("/")}).ok);
  const pid_t browser = browser_pid();

  config.start_timeout = 5;
  config.probe_wait = 500ms;
  wire::Outcome o = run(action::Open{url("/spin")});
  EXPECT_FALSE(o.ok);
  EXPECT_THAT(o.error.value_or("none"), kNoAnswerInTime) << show(o);

  // A tab that will never answer is not worth keeping: the agent goes on
  // elsewhere, and that works from the next action on.
  o = run(action::Open{url("/second")});
  EXPECT_TRUE(o.ok) << show(o);
  EXPECT_EQ(o.title, "둘째 쪽") << show(o);
  for (int i = 0; i < 2; ++i) {
    o = run(action::Snapshot{});
    EXPECT_TRUE(o.ok) << show(o);
    EXPECT_EQ(o.text, "- 둘째 쪽 내용\n") << show(o);
  }
  // Only the tab went: the browser and its cookies stay.
  EXPECT_EQ(run(action::Open{url("/cookies")}).text, "- kept=1\n");
  EXPECT_EQ(browser_pid(), browser);
  EXPECT_EQ(starts(), 1u);
}

// A page that opens tabs on its own, `count` of them with the address path
// + "#" + its number + `padding`, and one more with each click on its
// button. Over and over it puts in its title how many of them are closed
// (or were never opened), and how many have loaded.
std::string tab_opener(int count, const std::string& path, const std::string& padding) {
  return R"page(<title>탭 여는 쪽</title><p>탭을 연다</p>
<button onclick="tabs.push(window.open('/p#눌러서'))">하나 더</button>
<script>
const tabs = [];
let loaded = 0;
addEventListener('message', e => { if (e.data === 'loaded') ++loaded; });
for (let i = 0; i < )page" +
         std::to_string(count) + "; ++i) tabs.push(window.open('" + path + "#' + i + " + padding +
         R"page());
setInterval(() => {
  document.title = '닫힘 ' + tabs.filter(w => !w || w.closed).length + ' 열림 ' + loaded;
}, 20);
</script>)page";
}

// The opened tab tells its opener once it has its whole address.
constexpr const char* kOpenedTab = R"page(<title>연 탭</title><p>열린 탭</p><script>
if (opener && location.hash.length > 1) opener.postMessage('loaded', '*');
</script>)page";

TEST_F(RealPage, APageThatOpensTabsWithLongAddressesCostsNoAction) {
  // Thirty-six tabs with addresses of 2 MB each: listed together, more than
  // the 64 MiB a reply may have.
  server.on("GET", "/tabs",
            testing_support::with_cookies(html(tab_opener(36, "/p", "'a'.repeat(2e6)")),
                                          {"kept=1; Path=/"}));
  server.on("GET", "/p", html(kOpenedTab));
  wire::Outcome o = run(action::Open{url("/tabs")});
  ASSERT_TRUE(o.ok) << show(o);
  const pid_t browser = browser_pid();

  // Every action works, and the page's tabs are not there (or gone).
  o = titled(o, "닫힘 36 ");
  EXPECT_TRUE(o.ok) << show(o);
  EXPECT_EQ(o.title, "닫힘 36 열림 0") << show(o);
  EXPECT_EQ(o.url, url("/tabs"));
  EXPECT_THAT(o.text, StartsWith("- 탭을 연다\n")) << show(o);
  o = run(action::Open{url("/cookies")});
  EXPECT_EQ(o.text, "- kept=1\n") << show(o);
  EXPECT_EQ(browser_pid(), browser);
  EXPECT_EQ(starts(), 1u);
}

TEST_F(RealPage, TabsAPageOpensAreClosedAndTheAgentsTabStays) {
  // A browser that lets pages open tabs whatever it is told.
  const ScopedEnv lets_pages_open_tabs{
      {{"ORVO_BROWSER_BIN",
        dir.write_program("bin/tabs/chromium-headless-shell",
                          "#!/bin/sh\necho start >> '" + dir.file("starts") +
                              "'\nfor a; do shift; [ \"$a\" = --block-new-web-contents ] || set "
                              "-- \"$@\" \"$a\"; done\nexec /usr/bin/chromium-headless-shell "
                              "--no-sandbox \"$@\"\n")}}};
  server.on("GET", "/tabs",
            testing_support::with_cookies(html(tab_opener(5, "/p", "''")), {"kept=1; Path=/"}));
  server.on("GET", "/p", html(kOpenedTab));
  wire::Outcome o = run(action::Open{url("/tabs")});
  ASSERT_TRUE(o.ok) << show(o);
  const pid_t browser = browser_pid();
  o = titled(o, "닫힘 5 ");
  EXPECT_THAT(o.title, StartsWith("닫힘 5 ")) << show(o);

  // One a click opens goes too.
  o = titled(run(action::Click{ref_of(o, "- button \"하나 더\"")}), "닫힘 6 ");
  EXPECT_THAT(o.title, StartsWith("닫힘 6 ")) << show(o);
  EXPECT_EQ(o.url, url("/tabs"));
  o = run(action::Open{url("/cookies")});
  EXPECT_EQ(o.text, "- kept=1\n") << show(o);
  EXPECT_EQ(browser_pid(), browser);
  EXPECT_EQ(starts(), 1u);
}

// A sign-in through a popup: the button opens /login, which (already signed
// in at the provider) hands its opener the token and closes; the opener puts
// it in its title. The headless browser opens no popup (the page is told
// so: `window.open` gives nothing), so the page does not sign in there, and
// the agent's page stays as it was and usable.
constexpr const char* kPopupLogin = R"page(<title>로그인 전</title>
<button onclick="const w = window.open('/login'); document.title = w ? '팝업 열림' : '팝업 없음'">로그인</button>
<script>addEventListener('message', e => { document.title = '로그인 ' + e.data; });</script>)page";
constexpr const char* kLoginPopup = R"page(<title>로그인 창</title><script>
opener.postMessage('ok', '*'); setTimeout(() => window.close(), 50);
</script>)page";

TEST_F(RealPage, APopupASignInOpensIsNotOpenedAndTheAgentsPageStays) {
  server.on("GET", "/", html(kPopupLogin));
  server.on("GET", "/login", testing_support::with_cookies(html(kLoginPopup), {"popup=1; Path=/"}));
  wire::Outcome o = run(action::Open{url("/")});
  ASSERT_TRUE(o.ok) << show(o);
  const pid_t browser = browser_pid();
  o = titled(run(action::Click{ref_of(o, "- button \"로그인\"")}), "팝업");
  EXPECT_TRUE(o.ok) << show(o);
  EXPECT_EQ(o.title, "팝업 없음") << show(o);
  EXPECT_EQ(o.url, url("/"));
  // The popup never loaded: its cookie was never set.
  o = run(action::Open{url("/cookies")});
  EXPECT_TRUE(o.ok) << show(o);
  EXPECT_THAT(o.text, Not(HasSubstr("popup"))) << show(o);
  EXPECT_EQ(browser_pid(), browser);
}

}  // namespace
}  // namespace browser::page
