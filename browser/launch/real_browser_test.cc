// The headless browsers installed on this system, driven for real. As root
// they start only with --no-sandbox, which the program never adds on its own:
// the tests hand it over through ORVO_BROWSER_BIN as a user would, with a
// wrapper that also notes each start and its arguments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/cdp/call.h"
#include "browser/launch/detached.h"
#include "browser/launch/launch.h"
#include "browser/launch/port_file.h"
#include "testing/process.h"
#include "testing/scoped_env.h"

namespace browser::launch {
namespace {

namespace fs = std::filesystem;
namespace json = remote::json;
using namespace std::chrono_literals;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;

class RealBrowser : public ::testing::Test {
 protected:
  RealBrowser() { config.profile = dir.file("config/orvo/browser-profile"); }
  // Whatever a failed test left running is closed with the profile.
  ~RealBrowser() override { close_browser(config.profile); }

  std::string wrapper(const std::string& name, const std::string& browser) {
    EXPECT_TRUE(fs::exists(browser)) << browser << " is installed by ./dev";
    return dir.write_program("bin/" + name, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" +
                                                dir.file("starts") + "'\nexec " + browser +
                                                " --no-sandbox \"$@\"\n");
  }
  std::string profile_file(std::string_view name) const {
    return config.profile + "/" + std::string(name);
  }

  TempDir dir;
  // The browser keeps crash-report settings and caches under the home
  // folder; the tests' browsers keep theirs in the test's folder.
  ScopedEnv home{
      {{"HOME", dir.path()}, {"XDG_CONFIG_HOME", std::nullopt}, {"XDG_CACHE_HOME", std::nullopt}}};
  // A busy machine may take long to start a browser; the launcher returns as
  // soon as it answers.
  Config config{.start_timeout = 120};
};

std::string product_of(cdp::CdpClient& client) {
  const auto version = cdp::call(client, std::nullopt, "Browser.getVersion", json::Object());
  if (!version) return version.error().render();
  const json::Value* product = version->find("product");
  return product && product->is_string() ? product->as_string() : "no product";
}

TEST_F(RealBrowser, HeadlessShellIsStartedReusedAskedAndClosed) {
  const ScopedEnv env{{{"ORVO_BROWSER_BIN",
                        wrapper("chromium-headless-shell", "/usr/bin/chromium-headless-shell")}}};
  const auto address = launch_or_reuse(config);
  ASSERT_TRUE(address) << address.error().render();
  EXPECT_THAT(*address, ::testing::MatchesRegex("ws://127\\.0\\.0\\.1:[0-9]+/devtools/browser/.+"));
  const std::string pid_text = read_file(profile_file(kPidFileName));
  const pid_t pid = std::stoi(pid_text);
  EXPECT_TRUE(runs_with_argument(pid, "--user-data-dir=" + config.profile));

  // A second action finds the same browser through the port file.
  EXPECT_EQ(launch_or_reuse(config).value_or("failed"), *address);
  EXPECT_EQ(read_file(profile_file(kPidFileName)), pid_text);
  const std::string starts = read_file(dir.file("starts"));
  EXPECT_EQ(std::count(starts.begin(), starts.end(), '\n'), 1) << starts;
  EXPECT_THAT(starts, ::testing::Not(::testing::HasSubstr("--headless=new")));

  {
    auto conn = cdp::ws_connect(*address, 30s);
    ASSERT_TRUE(conn) << conn.error().render();
    cdp::CdpClient client{0, std::move(*conn), 30s};
    EXPECT_THAT(product_of(client), ::testing::HasSubstr("Chrome/"));
    const auto targets = cdp::call(client, std::nullopt, "Target.getTargets", json::Object());
    ASSERT_TRUE(targets) << targets.error().render();
    EXPECT_THAT(json::to_compact_text(*targets), ::testing::HasSubstr(R"("url":"about:blank")"));
    EXPECT_EQ(client.next_id, 2u);
  }

  close_browser(config.profile);
  EXPECT_FALSE(runs_with_argument(pid, "--user-data-dir=" + config.profile));
  EXPECT_FALSE(port_answers(*address));
  EXPECT_FALSE(fs::exists(profile_file(kPortFileName)));
  EXPECT_FALSE(fs::exists(profile_file(kPidFileName)));
}

TEST_F(RealBrowser, AFullBrowserRunsInTheNewHeadlessMode) {
  const ScopedEnv env{{{"ORVO_BROWSER_BIN", wrapper("chromium", "/usr/bin/chromium")}}};
  const auto address = launch_or_reuse(config);
  ASSERT_TRUE(address) << address.error().render();
  EXPECT_THAT(read_file(dir.file("starts")), ::testing::HasSubstr("--headless=new"));
  const pid_t pid = std::stoi(read_file(profile_file(kPidFileName)));
  {
    auto conn = cdp::ws_connect(*address, 30s);
    ASSERT_TRUE(conn) << conn.error().render();
    cdp::CdpClient client{0, std::move(*conn), 30s};
    EXPECT_THAT(product_of(client), ::testing::HasSubstr("Chrome/"));
  }
  close_browser(config.profile);
  EXPECT_FALSE(runs_with_argument(pid, "--user-data-dir=" + config.profile));
  EXPECT_FALSE(port_answers(*address));
}

}  // namespace
}  // namespace browser::launch
