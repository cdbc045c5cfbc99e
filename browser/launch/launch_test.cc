/*
 * Drives the launcher with shell scripts that play the browser, and checks the exact command line
 * of a start. The scripts write their arguments, process id, a line per start and the requests
 * they got into files beside the profile folder, and the tests read those files to learn what
 * really ran. The fixture sets up a profile and a script in a temporary folder, starts through
 * take_turn and launch_or_reuse, and closes the browser when the test ends. The environment
 * variables that steer the script must be set before the launch, since it reads the ones it was
 * started with.
 */
#include "browser/launch/launch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "browser/launch/detached.h"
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

// Written out again rather than shared with start_args. Whole vectors are compared, so a flag
// added, dropped or moved there needs the same change here.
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
                                              "--lang=ko-KR",
                                              "--block-new-web-contents"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(StartArgs, HeadlessUnlessTheFileIsAHeadlessShell) {
  const Config config{.profile = "/cfg/orvo/browser-profile"};
  const std::vector<std::string> tail = joined(kFixedFlags, {"about:blank"});
  EXPECT_EQ(start_args("/usr/bin/chromium", config),
            joined({"/usr/bin/chromium", "--headless=new", "--remote-debugging-pipe",
                    "--user-data-dir=/cfg/orvo/browser-profile"},
                   tail));
  // The name need only contain "headless-shell", so a prefix such as "chromium-" or an ending such
  // as ".exe" does not matter.
  for (const char* exe : {"/b/131/chrome-headless-shell.exe", "/usr/bin/chromium-headless-shell"}) {
    EXPECT_EQ(start_args(exe, config),
              joined({exe, "--remote-debugging-pipe", "--user-data-dir=/cfg/orvo/browser-profile"},
                     tail));
  }
  // Only the file name counts, not a folder on the way.
  EXPECT_EQ(start_args("/opt/headless-shell/chrome", config)[1], "--headless=new");
}

TEST(StartArgs, SandboxAndProxyFlagsComeAfterTheFixedOnes) {
  const Config config{.profile = "/p", .proxy = "http://127.0.0.1:3128", .no_sandbox = true};
  const auto args = start_args("/x/chrome-headless-shell", config);
  // The last five arguments are the sandbox flag, the three that come with a proxy, and the start
  // page, which has to stay last.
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

// A stand-in browser: it notes what it was started with, answers the first
// request on its pipe (FAKE_SILENT: never), and quits when the pipe closes,
// keeping what it was sent (FAKE_STAY: it stays whatever happens).
constexpr const char* kFakeBrowser = R"(#!/bin/sh
for a in "$@"; do
  case "$a" in --user-data-dir=*) dir="${a#--user-data-dir=}" ;; esac
done
out=$(dirname "$dir")
printf '%s\n' "$@" > "$out/args"
printf '%s' $$ > "$out/started-pid"
echo $$ >> "$out/starts"
[ -n "$FAKE_SILENT" ] || printf '{"id":1,"result":{"product":"Fake/1"}}\000' >&4
[ -n "$FAKE_STAY" ] && while :; do sleep 1; done
cat <&3 > "$out/commands"
)";

// The destructor's body runs before the members go, so the browser is closed while its folder and
// config still exist. It closes the profile that config names at that moment: a test that changes
// config.profile leaves the earlier one to itself.
class Launch : public ::testing::Test {
 protected:
  Launch() {
    config.profile = dir.file("profile");
    config.bin = dir.write_program("fake-browser", kFakeBrowser);
    // Generous on purpose for slow machines: a start returns at the first answer, so only a stuck
    // one takes this long.
    config.start_timeout = 60;
  }
  ~Launch() override { close_browser(config.profile); }
  std::string profile_file(const char* name) const { return config.profile + "/" + name; }
  // The turn ends on return, but the client stays valid because the profile's slot owns it. It
  // dangles once the browser is closed or replaced, so a test must not use an old pointer after
  // that.
  Result<cdp::CdpClient*> launch() {
    ProfileTurn turn = take_turn(config.profile);
    return launch_or_reuse(turn, config);
  }
  // Each start overwrites this file, so it names the latest browser; a test that needs the earlier
  // id reads it before launching again. The "starts" file is appended to instead and keeps one
  // line per start.
  pid_t started_pid() const { return std::stoi(read_file(dir.file("started-pid"))); }
  size_t starts() const {
    const std::string s = read_file(dir.file("starts"));
    return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
  }
  // Goes by the profile argument as well as the id, so an id passed on to another program does not
  // count as the browser.
  bool runs(pid_t pid) const {
    return runs_with_argument(pid, "--user-data-dir=" + config.profile);
  }
  // Waits for a process that is going (a pipe closed, a signal sent).
  bool ends(pid_t pid) const {
    // At most 3000 waits of 10 ms, about 30 seconds; the state is asked once more afterwards, so
    // the result is the present one.
    for (int i = 0; i < 3000 && runs(pid); ++i) std::this_thread::sleep_for(10ms);
    return !runs(pid);
  }

  TempDir dir;
  Config config;
  ScopedEnv env{{{"FAKE_SILENT", std::nullopt}, {"FAKE_STAY", std::nullopt}}};
};

TEST_F(Launch, StartsOnceAndReusesTheBrowserItHolds) {
  const auto client = launch();
  ASSERT_TRUE(client) << client.error().render();
  const auto args = start_args(*config.bin, config);
  std::string expected_args;
  // Begins at 1 because a script's "$@" leaves out its own path, which is args[0].
  for (size_t i = 1; i < args.size(); ++i) expected_args += args[i] + "\n";
  EXPECT_EQ(read_file(dir.file("args")), expected_args);
  // Equal as text, so the pid file has no line end, and the recorded id is that of the browser
  // itself, not of a helper that started it.
  EXPECT_EQ(read_file(profile_file("orvo-browser.pid")), read_file(dir.file("started-pid")));
  // The start waited for the browser's first answer.
  EXPECT_EQ((*client)->next_id, 1u);

  const auto again = launch();
  ASSERT_TRUE(again) << again.error().render();
  // The same address means the same held browser; the count of starts below shows that no second
  // process came up in between.
  EXPECT_EQ(*again, *client);
  EXPECT_EQ(starts(), 1u);
  EXPECT_TRUE(has_browser(config.profile));

  // Closing asks it to quit on the pipe and lets the pipe go.
  const pid_t pid = started_pid();
  close_browser(config.profile);
  EXPECT_TRUE(ends(pid));
  // The script answers without reading, so the first request waits in the pipe until cat copies
  // both. The file is complete only once the process has ended, hence the wait before this. A NUL
  // byte ends each request.
  EXPECT_EQ(read_file(dir.file("commands")),
            std::string(R"({"id":1,"method":"Browser.getVersion","params":{}})") + '\0' +
                R"({"id":2,"method":"Browser.close","params":{}})" + '\0');
  EXPECT_FALSE(fs::exists(profile_file("orvo-browser.pid")));
  EXPECT_FALSE(has_browser(config.profile));
}

TEST_F(Launch, ABrowserThatEndedOrBrokeOrUsesAnotherProxyIsReplaced) {
  const struct {
    const char* what;
    std::function<void(cdp::CdpClient&, pid_t)> spoil;
  } cases[] = {
      // A kill is done when the process is gone, not when the signal is sent.
      {"ended",
       [this](cdp::CdpClient&, pid_t pid) {
         signal_process_group(pid, SIGKILL);
         // Until the process is gone the held browser could still pass as usable, and the next
         // launch would hand it out again.
         ASSERT_TRUE(ends(pid));
       }},
      {"broken", [](cdp::CdpClient& c,
                    pid_t) { (void)c.conn.break_with(Error("브라우저 응답이 너무 크다")); }},
      {"another proxy", [&](cdp::CdpClient&, pid_t) { config.proxy = "127.0.0.1:2222"; }},
  };
  for (const auto& c : cases) {
    // Set anew in each round, since the last case changes it and a round must start from a known
    // proxy.
    config.proxy = "127.0.0.1:1111";
    const auto first = launch();
    ASSERT_TRUE(first) << c.what << ": " << first.error().render();
    const pid_t pid = started_pid();
    // Taken before the second launch: the "starts" file grows through all the rounds, so only the
    // difference of one tells of a replacement.
    const size_t before = starts();
    c.spoil(**first, pid);
    const auto second = launch();
    ASSERT_TRUE(second) << c.what << ": " << second.error().render();
    EXPECT_EQ(starts(), before + 1) << c.what;
    EXPECT_NE(started_pid(), pid) << c.what;
    EXPECT_TRUE(ends(pid)) << c.what;
    EXPECT_TRUE(runs_with_argument(started_pid(), "--proxy-server=" + *config.proxy)) << c.what;
    close_browser(config.profile);
  }
}

TEST_F(Launch, StartsAtTheSameTimeOnOneProfileLeaveOneBrowser) {
  std::vector<cdp::CdpClient*> clients(3);
  {
    // The threads are joined when this block ends, so every element of clients is written before
    // it is read. Each thread writes only its own element.
    std::vector<std::jthread> starts;
    for (cdp::CdpClient*& client : clients)
      starts.emplace_back([&] { client = launch().value_or(nullptr); });
  }
  ASSERT_NE(clients[0], nullptr);
  // A failed launch leaves nullptr, so equality with the non-null first element also shows that
  // all three succeeded.
  EXPECT_EQ(clients, std::vector<cdp::CdpClient*>(3, clients[0]));
  // The file of starts holds exactly one line, the id of the one browser. The first thread to get
  // the turn starts it and the others reuse it.
  EXPECT_EQ(read_file(dir.file("starts")), read_file(dir.file("started-pid")) + "\n");
}

TEST_F(Launch, MakesTheProfileFolderOwnerOnly) {
  config.profile = dir.file("config/orvo/browser-profile");
  ASSERT_TRUE(launch());
  EXPECT_EQ(fs::status(config.profile).permissions(), fs::perms::owner_all);
  // "config" and "config/orvo" are missing too, and a parent made on the way must be as closed as
  // the profile folder itself.
  EXPECT_EQ(fs::status(dir.file("config")).permissions(), fs::perms::owner_all);
}

TEST_F(Launch, ReportsWhatStopsAStart) {
  dir.write("a-file", "");
  dir.write("not-a-program", "");
  // In the first case mkdir of "a-file" gives EEXIST, which is passed over, and mkdir of
  // "a-file/profile" then fails with ENOTDIR. In the other two the profile folder is made and it
  // is the start of the program that fails, so its path stands in the message.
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
    const auto r = launch();
    EXPECT_EQ(r ? "ok" : r.error().render(), c.error);
  }
}

TEST_F(Launch, WithoutAnyBrowserNothingStarts) {
  const ScopedEnv no_browser{{{"ORVO_BROWSER_BIN", std::nullopt}, {"PATH", dir.file("empty")}}};
  // Without a configured executable the launcher has to search for one, and the variables above
  // leave it neither a named file nor a PATH hit.
  config.bin.reset();
  const auto r = launch();
  EXPECT_EQ(r ? "ok" : r.error().render(), "쓸 수 있는 브라우저가 없다");
  // The profile folder and its lock file are made before the search; the pid file is written only
  // after a process has started.
  EXPECT_FALSE(fs::exists(profile_file("orvo-browser.pid")));
}

TEST_F(Launch, ABrowserThatDoesNotAnswerIsClosedAfterTenSecondsOneThatEndsAtOnce) {
  // Zero is raised to the least wait of 10 seconds, which the first half measures.
  config.start_timeout = 0;
  {
    // Silent makes the start time out; staying makes the browser ignore the closed pipe as well.
    // The launch therefore takes about 15 seconds: 10 for the answer, 5 of grace after the request
    // to quit, then SIGTERM.
    const ScopedEnv silent{{{"FAKE_SILENT", "1"}, {"FAKE_STAY", "1"}}};
    const auto started = std::chrono::steady_clock::now();
    const auto r = launch();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(r ? "ok" : r.error().render(), "브라우저가 제때 뜨지 않았다");
    // Asked once, without waiting: the failed launch must not return before the browser has ended.
    EXPECT_FALSE(runs(started_pid()));
    EXPECT_FALSE(fs::exists(profile_file("orvo-browser.pid")));
  }
  config.bin = dir.write_program("gone-browser", "#!/bin/sh\nexit 0\n");
  // A long limit on purpose: returning well before 60 seconds shows that the end of the pipe
  // stopped the wait, not the clock.
  config.start_timeout = 60;
  const auto started = std::chrono::steady_clock::now();
  const auto r = launch();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
  EXPECT_EQ(r ? "ok" : r.error().render(), "브라우저가 제때 뜨지 않았다");
  EXPECT_FALSE(has_browser(config.profile));
}

// A stand-in that answers every request by its number while no file "mute"
// lies beside its profile, and quits when its pipe closes.
constexpr const char* kAnsweringBrowser = R"(#!/bin/bash
for a in "$@"; do
  case "$a" in --user-data-dir=*) dir="${a#--user-data-dir=}" ;; esac
done
out=$(dirname "$dir")
printf '%s' $$ > "$out/started-pid"
echo $$ >> "$out/starts"
while IFS= read -r -d '' m <&3; do
  printf '%s\n' "$m" >> "$out/commands"
  id=${m#'{"id":'}
  [ -e "$out/mute" ] || printf '{"id":%s,"result":{}}\0' "${id%%,*}" >&4
done
)";

TEST_F(Launch, AfterACallWentUnansweredOnlyABrowserThatLeavesTheProbeUnansweredIsClosed) {
  config.bin = dir.write_program("answering-browser", kAnsweringBrowser);
  // Held for the whole test, so the calls below use launch_or_reuse directly; the fixture's
  // launch() would wait for the same mutex on the same thread. It is let go before the fixture's
  // destructor takes the turn again.
  ProfileTurn turn = take_turn(config.profile);
  ASSERT_TRUE(launch_or_reuse(turn, config));
  const pid_t pid = started_pid();
  // It answers: it stays, and the call's own wait is given back.
  ASSERT_TRUE(keep_if_answering(turn, 5s));
  const auto client = launch_or_reuse(turn, config);
  ASSERT_TRUE(client);
  // The probe puts its own shorter wait into the client for one call; left there, it would cut
  // short every later call.
  EXPECT_EQ((*client)->timeout, wait_limit(config.start_timeout));
  EXPECT_TRUE(runs(pid));
  // Two requests only, one from the start and one from the probe: reusing a browser sends nothing.
  EXPECT_EQ(read_file(dir.file("commands")),
            std::string(R"({"id":1,"method":"Browser.getVersion","params":{}})") + "\n" +
                R"({"id":2,"method":"Browser.getVersion","params":{}})" + "\n");

  // It reads, but answers nothing: it goes, and the next launch starts another.
  dir.write("mute", "");
  // 200 ms pass without an answer and the browser is closed; the script's read loop then ends with
  // the pipe.
  EXPECT_FALSE(keep_if_answering(turn, 200ms));
  EXPECT_TRUE(ends(pid));
  EXPECT_FALSE(fs::exists(profile_file("orvo-browser.pid")));
  // The script looks for this file at each request, so the next browser would leave its first
  // request unanswered too and the start would fail.
  std::filesystem::remove(dir.file("mute"));
  ASSERT_TRUE(launch_or_reuse(turn, config));
  EXPECT_EQ(starts(), 2u);

  // One that has gone is closed.
  signal_process_group(started_pid(), SIGKILL);
  ASSERT_TRUE(ends(started_pid()));
  // The held process no longer runs, so no probe is sent and the 5 seconds are not spent.
  EXPECT_FALSE(keep_if_answering(turn, 5s));
  EXPECT_FALSE(fs::exists(profile_file("orvo-browser.pid")));
}

TEST_F(Launch, CloseEndsABrowserThatDoesNotQuit) {
  const ScopedEnv stay{{{"FAKE_STAY", "1"}}};
  ASSERT_TRUE(launch());
  const pid_t pid = started_pid();
  ASSERT_TRUE(runs(pid));
  close_browser(config.profile);
  // No waiting here: close_browser returns only after its signals had time to work. The script
  // outlasts the request and the closed pipe, so it is SIGTERM, after 5 seconds, that ends it.
  EXPECT_FALSE(runs(pid));
  EXPECT_FALSE(fs::exists(profile_file("orvo-browser.pid")));
}

// A process of the test's own, standing for one that reuses a recorded id.
pid_t spawn(const std::vector<std::string>& argv) {
  // The pointers lead into argv's strings, which outlive the call, and the list must end with a
  // null pointer. The program has to be a full path, as posix_spawn does not search PATH.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ), 0);
  return pid;
}

TEST_F(Launch, CloseLeavesAProcessThatIsNotThisProfilesBrowser) {
  // The first has no profile argument at all. The second has one that merely begins with this
  // profile's, so a comparison of beginnings would end the wrong process.
  const std::vector<std::vector<std::string>> others = {
      {"/bin/sleep", "1000"},
      {"/bin/sh", "-c", "while :; do sleep 1; done", "sh",
       "--user-data-dir=" + config.profile + "-other"},
  };
  for (const auto& argv : others) {
    const pid_t pid = spawn(argv);
    dir.write("profile/orvo-browser.pid", std::to_string(pid));
    close_browser(config.profile);
    // With WNOHANG, 0 means the child is still running; had the close ended it, its id would come
    // back.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << argv.back();
    EXPECT_FALSE(fs::exists(profile_file("orvo-browser.pid")));
    kill(pid, SIGKILL);
    // Collects the killed child, which would otherwise stay as a zombie until the test program
    // ends.
    waitpid(pid, nullptr, 0);
  }
}

// A browser some other process started on the profile (an earlier run) is
// no browser of this process: it is closed and another started.
TEST_F(Launch, ABrowserStartedElsewhereIsClosedBeforeAStart) {
  const ScopedEnv stay{{{"FAKE_STAY", "1"}}};
  fs::create_directories(config.profile);
  // With /bin/sh in front, the executable's path becomes the script to run, and the rest reaches
  // it as in a real start. The profile argument is thus on the command line, by which the launcher
  // knows its browser.
  const pid_t stranger = spawn(joined({"/bin/sh"}, start_args(*config.bin, config)));
  while (!fs::exists(dir.file("started-pid"))) std::this_thread::sleep_for(10ms);
  // Written by hand, since no slot of this process holds the stranger: the pid file is the only
  // trace the launcher can follow.
  dir.write("profile/orvo-browser.pid", std::to_string(stranger));

  ASSERT_TRUE(launch());
  const pid_t started = started_pid();
  // The ids are equal only if no new browser started. The stranger might then still run, and the
  // blocking waitpid below would never return.
  if (started == stranger) kill(stranger, SIGKILL);
  EXPECT_NE(started, stranger);
  // The close before the start ended it.
  EXPECT_EQ(waitpid(stranger, nullptr, 0), stranger);
  EXPECT_TRUE(runs(started));
}

TEST_F(Launch, ClosingAnEmptyOrMissingProfileDoesNothing) {
  fs::create_directories(config.profile);
  close_browser(config.profile);
  // Empty also means no lock file: a close takes the lock only where the file already exists, and
  // does not create it.
  EXPECT_TRUE(fs::is_empty(config.profile));
  close_browser(dir.file("never-made"));
  EXPECT_FALSE(fs::exists(dir.file("never-made")));
}

}  // namespace
}  // namespace browser::launch
