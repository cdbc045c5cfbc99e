// The headless browsers installed on this system, driven for real. As root
// they start only with --no-sandbox, which the program never adds on its own:
// the tests hand it over through ORVO_BROWSER_BIN as a user would, with a
// wrapper that also notes each start and its arguments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "browser/cdp/call.h"
#include "browser/launch/detached.h"
#include "browser/launch/launch.h"
#include "testing/ordinary_user.h"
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
  cdp::CdpClient* client = nullptr;
  {
    ProfileTurn turn = take_turn(config.profile);
    const auto started = launch_or_reuse(turn, config);
    ASSERT_TRUE(started) << started.error().render();
    client = *started;
  }
  const std::string pid_text = read_file(profile_file(kPidFileName));
  const pid_t pid = std::stoi(pid_text);
  EXPECT_TRUE(runs_with_argument(pid, "--user-data-dir=" + config.profile));

  // A second action finds the same browser, held by this process.
  {
    ProfileTurn turn = take_turn(config.profile);
    EXPECT_EQ(launch_or_reuse(turn, config).value_or(nullptr), client);
    EXPECT_EQ(read_file(profile_file(kPidFileName)), pid_text);
    const std::string starts = read_file(dir.file("starts"));
    EXPECT_EQ(std::count(starts.begin(), starts.end(), '\n'), 1) << starts;
    EXPECT_THAT(starts, ::testing::Not(::testing::HasSubstr("--headless=new")));
    EXPECT_THAT(starts, ::testing::HasSubstr("--remote-debugging-pipe"));

    EXPECT_THAT(product_of(*client), ::testing::HasSubstr("Chrome/"));
    const auto targets = cdp::call(*client, std::nullopt, "Target.getTargets", json::Object());
    ASSERT_TRUE(targets) << targets.error().render();
    EXPECT_THAT(json::to_compact_text(*targets), ::testing::HasSubstr(R"("url":"about:blank")"));
    // The browser leaves no note of a debugging port behind.
    EXPECT_FALSE(fs::exists(profile_file("DevToolsActivePort")));
  }

  close_browser(config.profile);
  EXPECT_FALSE(runs_with_argument(pid, "--user-data-dir=" + config.profile));
  EXPECT_FALSE(fs::exists(profile_file(kPidFileName)));
}

TEST_F(RealBrowser, AFullBrowserRunsInTheNewHeadlessMode) {
  const ScopedEnv env{{{"ORVO_BROWSER_BIN", wrapper("chromium", "/usr/bin/chromium")}}};
  ProfileTurn turn = take_turn(config.profile);
  const auto client = launch_or_reuse(turn, config);
  ASSERT_TRUE(client) << client.error().render();
  EXPECT_THAT(read_file(dir.file("starts")), ::testing::HasSubstr("--headless=new"));
  const pid_t pid = std::stoi(read_file(profile_file(kPidFileName)));
  EXPECT_THAT(product_of(**client), ::testing::HasSubstr("Chrome/"));
  close_browser(turn);
  EXPECT_FALSE(runs_with_argument(pid, "--user-data-dir=" + config.profile));
}

// A browser whose runner goes away without closing it sees its pipe end and
// quits: none is left behind for another to take over.
TEST_F(RealBrowser, TheBrowserQuitsWhenItsPipeCloses) {
  const ScopedEnv env{{{"ORVO_BROWSER_BIN",
                        wrapper("chromium-headless-shell", "/usr/bin/chromium-headless-shell")}}};
  // A runner of its own that starts the browser and ends at once.
  const std::string seen = testing_support::in_child([&] {
    ProfileTurn turn = take_turn(config.profile);
    const auto client = launch_or_reuse(turn, config);
    return client ? read_file(profile_file(kPidFileName)) : client.error().render();
  });
  const pid_t pid = std::atoi(seen.c_str());
  ASSERT_GT(pid, 0) << seen;
  for (int i = 0; i < 6000 && runs_with_argument(pid, "--user-data-dir=" + config.profile); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(runs_with_argument(pid, "--user-data-dir=" + config.profile));
}

}  // namespace
}  // namespace browser::launch
