#include "browser/launch/launch.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "browser/cdp/call.h"
#include "browser/launch/detached.h"
#include "browser/launch/find.h"
#include "browser/launch/launched.h"
#include "browser/launch/port_file.h"
#include "os/file_lock.h"

namespace browser::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPollStep = 150ms;
// How long a close waits for a browser to end, after each step.
constexpr auto kQuitGrace = 5s;

std::string in_profile(const std::string& profile, std::string_view name) {
  return (fs::path(profile) / name).string();
}

std::string user_data_arg(const std::string& profile) {
  return "--user-data-dir=" + profile;
}

// The folder and its missing parents; new ones owner-only, since the
// profile holds the pages' cookies and storage.
Result<void> make_profile_folder(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    if (path[i - 1] == '/') continue;
    const std::string prefix = path.substr(0, i);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::strerror(errno));
  }
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return fail(std::strerror(ENOTDIR));
  return {};
}

std::optional<pid_t> read_pid_file(const std::string& profile) {
  std::ifstream in(in_profile(profile, kPidFileName), std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text(std::istreambuf_iterator<char>(in), {});
  pid_t pid = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || ptr != text.data() + text.size() || pid <= 0) return std::nullopt;
  return pid;
}

bool wait_until(const std::function<bool()>& done, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Ends the browser the pid file names, when that process still runs on this
// profile: a browser that did not quit when asked (or could not be asked)
// would keep the profile locked, and every later start on it would fail.
// A process id that now belongs to another program is never touched.
void end_recorded_browser(const std::string& profile, bool asked) {
  const auto pid = read_pid_file(profile);
  if (!pid) return;
  const std::string mark = user_data_arg(profile);
  const auto gone = [&] { return !runs_with_argument(*pid, mark); };
  if (gone() || (asked && wait_until(gone, kQuitGrace))) return;
  for (const int sig : {SIGTERM, SIGKILL}) {
    if (gone()) return;
    signal_process_group(*pid, sig);
    if (wait_until(gone, kQuitGrace)) return;
  }
}

// A browser on the profile that this action may use: its port answers and,
// when the action names a proxy, the recorded process was started by this
// process with that proxy. A browser that goes past the proxy, or through
// another one (of an earlier run, of another runner), would open what the
// proxy refuses; and the proxy serves only the browsers this process started.
std::optional<std::string> usable_browser(const Config& config) {
  auto address = read_devtools_port(config.profile);
  if (!address || !port_answers(*address)) return std::nullopt;
  if (config.proxy) {
    const auto pid = read_pid_file(config.profile);
    if (!pid || !was_launched(*pid) || !runs_with_argument(*pid, user_data_arg(config.profile)) ||
        !runs_with_argument(*pid, "--proxy-server=" + *config.proxy))
      return std::nullopt;
  }
  return address;
}

// Asks the recorded browser to quit, ends it when it does not, and deletes
// both files; the caller holds the profile's lock.
void close_locked(const std::string& profile) {
  bool asked = false;
  if (const auto address = read_devtools_port(profile)) {
    if (auto conn = cdp::ws_connect(*address, 3s)) {
      cdp::CdpClient client{0, std::move(*conn), 3s};
      asked = true;
      (void)cdp::call(client, std::nullopt, "Browser.close", remote::json::Object());
    }
  }
  end_recorded_browser(profile, asked);
  std::error_code ignored;
  fs::remove(in_profile(profile, kPortFileName), ignored);
  fs::remove(in_profile(profile, kPidFileName), ignored);
}

}  // namespace

std::vector<std::string> start_args(const std::string& exe, const Config& config) {
  std::vector<std::string> args{exe};
  if (fs::path(exe).filename().string().find("headless-shell") == std::string::npos)
    args.emplace_back("--headless=new");
  args.emplace_back("--remote-debugging-port=0");
  args.push_back(user_data_arg(config.profile));
  for (const char* flag :
       {"--no-first-run", "--no-default-browser-check", "--disable-gpu", "--disable-dev-shm-usage",
        "--disable-extensions", "--disable-background-networking", "--disable-sync",
        "--disable-features=Translate,MediaRouter", "--metrics-recording-only",
        "--password-store=basic", "--use-mock-keychain", "--hide-scrollbars", "--mute-audio",
        "--window-size=1280,800", "--lang=ko-KR"})
    args.emplace_back(flag);
  if (config.no_sandbox) args.emplace_back("--no-sandbox");
  if (config.proxy) {
    args.push_back("--proxy-server=" + *config.proxy);
    args.emplace_back("--proxy-bypass-list=<-loopback>");
    // WebRTC would otherwise send UDP (STUN) to any address a page names,
    // past the proxy; this way it uses TCP through the proxy only.
    args.emplace_back("--force-webrtc-ip-handling-policy=disable_non_proxied_udp");
  }
  args.emplace_back("about:blank");
  return args;
}

std::chrono::seconds wait_limit(uint64_t start_timeout) {
  return std::chrono::seconds(std::max<uint64_t>(start_timeout, 10));
}

Result<std::string> launch_or_reuse(const Config& config) {
  if (auto made = make_profile_folder(config.profile); !made)
    return fail("브라우저 프로필 폴더를 만들지 못했다: " + made.error().render());
  // One start at a time on a profile, across threads and processes: two
  // starts would each leave a browser on it, and only one can be recorded.
  auto lock = orvo::os::lock_file_exclusive(in_profile(config.profile, kLockFileName));
  if (!lock) return fail("브라우저 프로필을 잠그지 못했다: " + lock.error().render());
  if (auto address = usable_browser(config)) return *address;
  // Whatever else runs on the profile goes first.
  close_locked(config.profile);

  const std::optional<std::string> exe = config.bin ? config.bin : find_browser(std::nullopt, true);
  if (!exe) return fail("쓸 수 있는 브라우저가 없다");
  const auto pid = start_detached(start_args(*exe, config));
  if (!pid) return fail("브라우저를 띄우지 못했다(" + *exe + "): " + pid.error().render());
  note_launched(*pid);
  {
    std::ofstream out(in_profile(config.profile, kPidFileName), std::ios::binary | std::ios::trunc);
    out << *pid;
  }

  const auto started = Clock::now();
  const auto limit = wait_limit(config.start_timeout);
  while (Clock::now() - started < limit) {
    if (auto address = read_devtools_port(config.profile); address && port_answers(*address))
      return *address;
    std::this_thread::sleep_for(kPollStep);
  }
  return fail("브라우저가 제때 뜨지 않았다");
}

void close_browser(const std::string& profile) {
  // A profile without the lock file never had a start: nothing to wait for,
  // and nothing is made in it.
  const std::string lock_path = in_profile(profile, kLockFileName);
  std::error_code ec;
  Result<orvo::os::FileLock> lock = orvo::os::FileLock();
  if (fs::exists(lock_path, ec)) lock = orvo::os::lock_file_exclusive(lock_path);
  close_locked(profile);
}

}  // namespace browser::launch
