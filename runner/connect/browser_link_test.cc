// The browser as the server sees it: the bundle installed through a job,
// actions on a page of the test server, and the browser closed when the
// runner detaches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/json/json.h"
#include "base/sha256.h"
#include "browser/launch/detached.h"
#include "browser/launch/launch.h"
#include "runner/connect/test_link.h"

namespace orvo::connect {
namespace {

namespace fs = std::filesystem;
namespace json = remote::json;

std::string text(const json::Value& v, std::string_view name) {
  const json::Value* m = v.find(name);
  return m && m->is_string() ? m->as_string() : "<" + std::string(name) + " missing>";
}

// No browser anywhere until the bundle brings one: PATH holds tar and gzip
// only. The bundle's browser is the system's headless shell with the
// --no-sandbox it needs as root.
class BrowserLinkTest : public LinkTest {
 protected:
  BrowserLinkTest() {
    for (const char* tool : {"tar", "gzip"}) {
      const std::string from = fs::exists(std::string("/usr/bin/") + tool) ? "/usr/bin/" : "/bin/";
      fs::create_directories(home_.file("bin"));
      fs::create_symlink(from + tool, home_.file("bin/" + std::string(tool)));
    }
    home_.write_program("tree/chrome-linux64/chrome-headless-shell",
                        "#!/bin/sh\nexec /usr/bin/chromium-headless-shell --no-sandbox \"$@\"\n");
    const std::string archive = home_.file("bundle.tar.gz");
    const auto made = testing_support::run_process(
        "/bin/sh", {"-c", "tar -czf \"$0\" -C \"$1\" .", archive, home_.file("tree")});
    EXPECT_EQ(made.code, 0) << made.err;
    bundle_ = testing_support::read_file(archive);

    json::Object entry;
    entry.put("file", "orvo-browser-linux-x86_64.tar.gz");
    entry.put("sha256", orvo::util::sha256_hex(bundle_));
    entry.put("size", bundle_.size());
    json::Object list;
    list.put("clients", json::Array{entry});
    server_.on("GET", "/api/clients", testing_support::value_answer(list));
    testing_support::Answer file;
    file.body = bundle_;
    file.content_type = "application/octet-stream";
    server_.on("GET", "/api/clients/orvo-browser-linux-x86_64.tar.gz", file);
    testing_support::Answer page;
    page.body =
        "<title>러너의 쪽</title><button onclick=\"document.title='눌렀음'\">누르기</button>";
    page.content_type = "text/html; charset=utf-8";
    server_.on("GET", "/page", page);
  }
  ~BrowserLinkTest() override { browser::launch::close_browser(profile()); }

  std::string profile() const { return home_.file("config/browser-profile"); }
  std::string browser_job(uint64_t id, const std::string& action, bool approved) {
    return R"({"id":)" + std::to_string(id) + R"(,"op":"browser","action":)" + action +
           R"(,"approved":)" + (approved ? "true" : "false") + R"(,"allow":["127.0.0.1:)" +
           std::to_string(server_.port()) + R"("],"run_id":1})";
  }

  os::test_support::ScopedEnv browser_env_{{{"PATH", home_.file("bin")},
                                            {"HOME", home_.path()},
                                            {"ORVO_BROWSER_BIN", std::nullopt},
                                            {"LOCALAPPDATA", std::nullopt}}};
  std::string bundle_;
};

TEST_F(BrowserLinkTest, InstallsTheBundleDrivesAPageAndClosesTheBrowserOnDetach) {
  start();
  const json::Value missing =
      ask(browser_job(1, R"({"action":"open","url":"about:blank"})", false));
  EXPECT_EQ(
      json::to_compact_text(missing),
      R"({"code":"not_found","kind":"err","message":"이 컴퓨터에 쓸 수 있는 브라우저가 없습니다"})");

  const json::Value installed = ask(R"({"id":2,"op":"browser_install","run_id":1})");
  const std::string exe =
      home_.file("config/browser/" + orvo::util::sha256_hex(bundle_).substr(0, 12) +
                 "/chrome-linux64/chrome-headless-shell");
  EXPECT_EQ(text(installed, "kind"), "text");
  EXPECT_EQ(text(installed, "text"), "브라우저를 받아 두었습니다: " + exe);

  json::Value opened =
      ask(browser_job(3, R"({"action":"open","url":")" + server_.url() + R"(/page"})", false));
  ASSERT_EQ(text(opened, "kind"), "browser") << json::to_compact_text(opened);
  const json::Value& page = *opened.find("outcome");
  EXPECT_EQ(text(page, "title"), "러너의 쪽");
  const std::string snapshot = text(page, "text");
  const size_t at = snapshot.find("[ref=");
  ASSERT_NE(at, std::string::npos) << snapshot;
  const std::string click = R"({"action":"click","ref":")" +
                            snapshot.substr(at + 5, snapshot.find(']', at) - at - 5) + R"("})";

  // The runner's mode decides: ask wants the user's approval, read_only
  // refuses even an approved click.
  ask(R"({"id":4,"op":"set_mode","mode":"ask"})");
  EXPECT_EQ(text(ask(browser_job(5, click, false)), "message"),
            "승인이 필요한 브라우저 조작입니다");
  const json::Value clicked = ask(browser_job(6, click, true));
  ASSERT_EQ(text(clicked, "kind"), "browser") << json::to_compact_text(clicked);
  EXPECT_EQ(text(*clicked.find("outcome"), "title"), "눌렀음");
  ask(R"({"id":7,"op":"set_mode","mode":"read_only"})");
  EXPECT_EQ(text(ask(browser_job(8, click, true)), "message"),
            "이 컴퓨터의 실행 권한이 '읽기 전용'이라 브라우저에서 누르거나 입력하지 않습니다");

  const pid_t pid = std::stoi(testing_support::read_file(profile() + "/orvo-browser.pid"));
  EXPECT_TRUE(browser::launch::runs_with_argument(pid, "--user-data-dir=" + profile()));
  stop();
  detach(*link_);
  EXPECT_FALSE(browser::launch::runs_with_argument(pid, "--user-data-dir=" + profile()));
  EXPECT_FALSE(fs::exists(profile() + "/" + std::string(browser::launch::kPidFileName)));
}

}  // namespace
}  // namespace orvo::connect
