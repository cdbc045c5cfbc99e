#include "browser/launch/launch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "browser/launch/detached.h"
#include "testing/loopback.h"
#include "testing/process.h"
#include "testing/scoped_env.h"
#include "testing/server.h"

namespace browser::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;

const std::vector<std::string> kFixedFlags = {"--no-first-run",
                                              "--no-default-browser-check",
                                              "--disable-gpu",
                                              "--disable-dev-shm-usage",
                                              "--disable-extensions",
                                              "--disable-background-networking",
                                              "--disable-sync",
                                              "--disable-features=Translate,MediaRouter",
                                              "--metrics-recording-only",
                                              "--password-store=basic",
                                              "--use-mock-keychain",
                                              "--hide-scrollbars",
                                              "--mute-audio",
                                              "--window-size=1280,800",
                                              "--lang=ko-KR"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(StartArgs, HeadlessUnlessTheFileIsAHeadlessShell) {
  const Config config{.profile = "/cfg/orvo/browser-profile"};
  const std::vector<std::string> tail = joined(kFixedFlags, {"about:blank"});
  EXPECT_EQ(start_args("/usr/bin/chromium", config),
            joined({"/usr/bin/chromium", "--headless=new", "--remote-debugging-port=0",
                    "--user-data-dir=/cfg/orvo/browser-profile"},
                   tail));
  for (const char* exe : {"/b/131/chrome-headless-shell.exe", "/usr/bin/chromium-headless-shell"}) {
    EXPECT_EQ(start_args(exe, config), joined({exe, "--remote-debugging-port=0",
                                               "--user-data-dir=/cfg/orvo/browser-profile"},
                                              tail));
  }
  // Only the file name counts, not a folder on the way.
  EXPECT_EQ(start_args("/opt/headless-shell/chrome", config)[1], "--headless=new");
}

TEST(StartArgs, SandboxAndProxyFlagsComeAfterTheFixedOnes) {
  const Config config{.profile = "/p", .proxy = "http://127.0.0.1:3128", .no_sandbox = true};
  const auto args = start_args("/x/chrome-headless-shell", config);
  EXPECT_EQ(
      std::vector<std::string>(args.end() - 5, args.end()),
      (std::vector<std::string>{
          "--no-sandbox", "--proxy-server=http://127.0.0.1:3128", "--proxy-bypass-list=<-loopback>",
          "--force-webrtc-ip-handling-policy=disable_non_proxied_udp", "about:blank"}));
}

TEST(StartArgs, WaitsAtLeastTenSeconds) {
  EXPECT_EQ(wait_limit(0), 10s);
  EXPECT_EQ(wait_limit(10), 10s);
  EXPECT_EQ(wait_limit(20), 20s);
}

// A stand-in browser: it notes what it saw and writes the port file that
// points at a port the test holds open.
constexpr const char* kFakeBrowser = R"(#!/bin/sh
for a in "$@"; do
  case "$a" in --user-data-dir=*) dir="${a#--user-data-dir=}" ;; esac
done
out=$(dirname "$dir")
[ -e "$dir/DevToolsActivePort" ] && echo stale > "$out/saw-stale"
printf '%s\n' "$@" > "$out/args"
printf '%s' $$ > "$out/started-pid"
echo $$ >> "$out/starts"
printf '%s\n/devtools/browser/fake' "$FAKE_PORT" > "$dir/DevToolsActivePort"
[ -n "$FAKE_STAY" ] && while :; do sleep 1; done
exit 0
)";

class Launch : public ::testing::Test {
 protected:
  Launch() : listening(testing_support::listen_on_loopback(8)) {
    config.profile = dir.file("profile");
    config.bin = dir.write_program("fake-browser", kFakeBrowser);
    config.start_timeout = 60;
  }
  ~Launch() override { close(listening.fd); }
  std::string profile_file(const char* name) const { return config.profile + "/" + name; }
  std::string listening_address() const {
    return "ws://127.0.0.1:" + std::to_string(listening.port) + "/devtools/browser/fake";
  }

  TempDir dir;
  testing_support::Listening listening;
  Config config;
  ScopedEnv env{{{"FAKE_PORT", std::to_string(listening.port)}, {"FAKE_STAY", std::nullopt}}};
};

TEST_F(Launch, StartsAfreshWhenTheRecordedPortDoesNotAnswer) {
  dir.write("profile/DevToolsActivePort",
            std::to_string(testing_support::refused_port()) + "\n/devtools/browser/old");
  const auto address = launch_or_reuse(config);
  ASSERT_TRUE(address) << address.error().render();
  EXPECT_EQ(*address, listening_address());
  EXPECT_FALSE(fs::exists(dir.file("saw-stale")));
  const auto args = start_args(*config.bin, config);
  std::string expected_args;
  for (size_t i = 1; i < args.size(); ++i) expected_args += args[i] + "\n";
  EXPECT_EQ(read_file(dir.file("args")), expected_args);
  EXPECT_EQ(read_file(profile_file("orvo-browser.pid")), read_file(dir.file("started-pid")));
}

TEST_F(Launch, ReusesABrowserWhosePortAnswersWithoutStartingOne) {
  dir.write("profile/DevToolsActivePort",
            std::to_string(listening.port) + "\n/devtools/browser/fake");
  EXPECT_EQ(launch_or_reuse(config).value_or("failed"), listening_address());
  EXPECT_FALSE(fs::exists(profile_file("orvo-browser.pid")));
}

TEST_F(Launch, ABrowserOfAnotherProxyIsClosedBeforeAStart) {
  const ScopedEnv stay{{{"FAKE_STAY", "1"}}};
  const auto started_pid = [&] { return std::stoi(read_file(dir.file("started-pid"))); };
  config.proxy = "127.0.0.1:1111";
  ASSERT_TRUE(launch_or_reuse(config));
  const pid_t first = started_pid();
  ASSERT_TRUE(launch_or_reuse(config));
  EXPECT_EQ(started_pid(), first);

  // Its port still answers, but it would go through the old proxy.
  config.proxy = "127.0.0.1:2222";
  ASSERT_TRUE(launch_or_reuse(config));
  const pid_t second = started_pid();
  EXPECT_NE(second, first);
  EXPECT_FALSE(runs_with_argument(first, "--user-data-dir=" + config.profile));
  EXPECT_TRUE(runs_with_argument(second, "--proxy-server=127.0.0.1:2222"));
  close_browser(config.profile);
  EXPECT_FALSE(runs_with_argument(second, "--user-data-dir=" + config.profile));
}

TEST_F(Launch, StartsAtTheSameTimeOnOneProfileLeaveOneBrowser) {
  const ScopedEnv stay{{{"FAKE_STAY", "1"}}};
  std::vector<std::string> addresses(3);
  {
    std::vector<std::jthread> starts;
    for (std::string& address : addresses)
      starts.emplace_back([&] { address = launch_or_reuse(config).value_or("failed"); });
  }
  EXPECT_EQ(addresses, std::vector<std::string>(3, listening_address()));
  EXPECT_EQ(read_file(dir.file("starts")), read_file(dir.file("started-pid")) + "\n");
  close_browser(config.profile);
}

TEST_F(Launch, MakesTheProfileFolderOwnerOnly) {
  config.profile = dir.file("config/orvo/browser-profile");
  ASSERT_TRUE(launch_or_reuse(config));
  EXPECT_EQ(fs::status(config.profile).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir.file("config")).permissions(), fs::perms::owner_all);
}

TEST_F(Launch, ReportsWhatStopsAStart) {
  dir.write("a-file", "");
  dir.write("not-a-program", "");
  const struct {
    std::string profile;
    std::optional<std::string> bin;
    std::string error;
  } cases[] = {
      {dir.file("a-file/profile"), config.bin,
       "브라우저 프로필 폴더를 만들지 못했다: Not a directory"},
      {dir.file("p1"), dir.file("missing"),
       "브라우저를 띄우지 못했다(" + dir.file("missing") + "): No such file or directory"},
      {dir.file("p2"), dir.file("not-a-program"),
       "브라우저를 띄우지 못했다(" + dir.file("not-a-program") + "): Permission denied"},
  };
  for (const auto& c : cases) {
    config.profile = c.profile;
    config.bin = c.bin;
    const auto r = launch_or_reuse(config);
    EXPECT_EQ(r ? "ok" : r.error().render(), c.error);
  }
}

TEST_F(Launch, WithoutAnyBrowserNothingStarts) {
  const ScopedEnv no_browser{{{"ORVO_BROWSER_BIN", std::nullopt}, {"PATH", dir.file("empty")}}};
  config.bin.reset();
  const auto r = launch_or_reuse(config);
  EXPECT_EQ(r ? "ok" : r.error().render(), "쓸 수 있는 브라우저가 없다");
  EXPECT_FALSE(fs::exists(profile_file("orvo-browser.pid")));
}

TEST_F(Launch, ABrowserThatNeverAnswersIsWaitedForTenSeconds) {
  config.bin = dir.write_program("silent-browser", "#!/bin/sh\nexit 0\n");
  config.start_timeout = 0;
  const auto started = std::chrono::steady_clock::now();
  const auto r = launch_or_reuse(config);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(r ? "ok" : r.error().render(), "브라우저가 제때 뜨지 않았다");
  EXPECT_TRUE(fs::exists(profile_file("orvo-browser.pid")));
}

TEST_F(Launch, CloseEndsABrowserThatCannotBeAskedThroughItsPidFile) {
  const ScopedEnv stay{{{"FAKE_STAY", "1"}}};
  ASSERT_TRUE(launch_or_reuse(config));
  const pid_t pid = std::stoi(read_file(profile_file("orvo-browser.pid")));
  ASSERT_TRUE(runs_with_argument(pid, "--user-data-dir=" + config.profile));
  // Nothing answers on the recorded port any more: the browser cannot be
  // asked to quit and is ended through its recorded id.
  close(listening.fd);
  listening.fd = -1;
  close_browser(config.profile);
  EXPECT_FALSE(runs_with_argument(pid, "--user-data-dir=" + config.profile));
  EXPECT_FALSE(fs::exists(profile_file("DevToolsActivePort")));
  EXPECT_FALSE(fs::exists(profile_file("orvo-browser.pid")));
}

// A process of the test's own, standing for one that reuses a recorded id.
pid_t spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ), 0);
  return pid;
}

TEST_F(Launch, CloseLeavesAProcessThatIsNotThisProfilesBrowser) {
  const std::vector<std::vector<std::string>> others = {
      {"/bin/sleep", "1000"},
      {"/bin/sh", "-c", "while :; do sleep 1; done", "sh",
       "--user-data-dir=" + config.profile + "-other"},
  };
  for (const auto& argv : others) {
    const pid_t pid = spawn(argv);
    dir.write("profile/orvo-browser.pid", std::to_string(pid));
    close_browser(config.profile);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << argv.back();
    EXPECT_FALSE(fs::exists(profile_file("orvo-browser.pid")));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// Through a proxy, only a browser this process started is taken up again:
// the proxy serves no other. One that some other process started on the
// profile, with the same proxy, is closed and a browser started instead.
TEST_F(Launch, ThroughAProxyABrowserStartedElsewhereIsReplaced) {
  const ScopedEnv stay{{{"FAKE_STAY", "1"}}};
  config.proxy = "127.0.0.1:1111";
  fs::create_directories(config.profile);
  const pid_t stranger = spawn(joined({"/bin/sh"}, start_args(*config.bin, config)));
  while (!fs::exists(dir.file("started-pid"))) std::this_thread::sleep_for(10ms);
  dir.write("profile/orvo-browser.pid", std::to_string(stranger));

  ASSERT_TRUE(launch_or_reuse(config));
  const pid_t started = std::stoi(read_file(dir.file("started-pid")));
  if (started == stranger) kill(stranger, SIGKILL);
  EXPECT_NE(started, stranger);
  // The close before the start ended it.
  EXPECT_EQ(waitpid(stranger, nullptr, 0), stranger);
  EXPECT_TRUE(runs_with_argument(started, "--proxy-server=127.0.0.1:1111"));
  close_browser(config.profile);
}

TEST_F(Launch, ClosingAnEmptyOrMissingProfileDoesNothing) {
  fs::create_directories(config.profile);
  close_browser(config.profile);
  EXPECT_TRUE(fs::is_empty(config.profile));
  close_browser(dir.file("never-made"));
  EXPECT_FALSE(fs::exists(dir.file("never-made")));
}

}  // namespace
}  // namespace browser::launch
