#include "browser/launch/launch.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <utility>

#include "browser/cdp/call.h"
#include "browser/launch/detached.h"
#include "browser/launch/find.h"
#include "browser/launch/launched.h"
#include "os/file_lock.h"
#include "os/proc.h"
#include "os/small_file.h"

namespace browser::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a close waits for a browser to end, after each step.
constexpr auto kQuitGrace = 5s;
// How long the request to quit may take to send.
constexpr auto kAskToQuit = 3s;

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
  // A process id is at most ten digits; anything longer is no pid file of ours.
  const auto text = orvo::os::read_small_file(in_profile(profile, kPidFileName), 64);
  if (!text) return std::nullopt;
  pid_t pid = 0;
  const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), pid);
  if (ec != std::errc() || ptr != text->data() + text->size() || pid <= 0) return std::nullopt;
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

// Waits for `gone` after each step: `asked` (the browser was asked to quit),
// then SIGTERM and SIGKILL to its process group, each only while `gone` is
// false.
void end_process(pid_t pid, bool asked, const std::function<bool()>& gone) {
  if (gone() || (asked && wait_until(gone, kQuitGrace))) return;
  for (const int sig : {SIGTERM, SIGKILL}) {
    if (gone()) return;
    signal_process_group(pid, sig);
    // A stopped browser takes its SIGTERM only once it runs again.
    if (sig == SIGTERM) signal_process_group(pid, SIGCONT);
    if (wait_until(gone, kQuitGrace)) return;
  }
}

// Ends the browser the pid file names, when that process still runs on this
// profile: one an earlier run left (or another process started) would keep
// the profile locked, and every later start on it would fail. A process id
// that now belongs to another program is never touched.
void end_recorded_browser(const std::string& profile) {
  const auto pid = read_pid_file(profile);
  if (!pid) return;
  const std::string mark = user_data_arg(profile);
  end_process(*pid, false, [&] { return !runs_with_argument(*pid, mark); });
}

}  // namespace

// A browser this process started: its process and the pipes to it.
struct HeldBrowser {
  pid_t pid = 0;
  uint64_t start_time = 0;
  std::string mark;  // its profile argument
  std::optional<std::string> proxy;
  cdp::CdpClient client;

  // The very process that was started, still running: not a zombie, and not
  // one on its way out, which has let its memory and command line go before
  // it becomes one.
  bool runs() const {
    const auto st = orvo::os::read_proc_stat(pid);
    return st && st->start_time == start_time && runs_with_argument(pid, mark);
  }
};

struct ProfileSlot {
  std::mutex turn;
  std::unique_ptr<HeldBrowser> browser;
};

namespace {

std::shared_ptr<ProfileSlot> slot_of(const std::string& profile) {
  static std::mutex mu;
  static auto* slots = new std::map<std::string, std::shared_ptr<ProfileSlot>>();
  const std::lock_guard lock(mu);
  std::shared_ptr<ProfileSlot>& slot = (*slots)[fs::path(profile).lexically_normal().string()];
  if (!slot) slot = std::make_shared<ProfileSlot>();
  return slot;
}

// Asks the held browser to quit and closes its pipes, which a browser takes
// for the same; ends it when it does not go.
void close_held(HeldBrowser& b) {
  b.client.timeout = kAskToQuit;
  (void)cdp::send_call(b.client, std::nullopt, "Browser.close", remote::json::Object());
  b.client.conn = cdp::PipeConn();
  end_process(b.pid, true, [&] { return !b.runs(); });
}

// Closes whatever runs on the profile and deletes the pid file; the caller
// holds the turn and the profile's lock.
void close_locked(ProfileSlot& slot, const std::string& profile) {
  if (slot.browser) {
    close_held(*slot.browser);
    slot.browser.reset();
  }
  end_recorded_browser(profile);
  std::error_code ignored;
  fs::remove(in_profile(profile, kPidFileName), ignored);
}

// The held browser may serve this action: it runs, its pipes are whole and
// it goes through the action's proxy (a browser that goes past the guard, or
// through another one, would open what the guard refuses).
bool usable(const HeldBrowser& b, const Config& config) {
  return !b.client.conn.broken() && !b.client.conn.browser_gone() && b.runs() &&
         b.proxy == config.proxy;
}

Result<orvo::os::FileLock> lock_profile(const std::string& profile) {
  auto lock = orvo::os::lock_file_exclusive(in_profile(profile, kLockFileName));
  if (!lock) return fail("브라우저 프로필을 잠그지 못했다: " + lock.error().render());
  return lock;
}

}  // namespace

std::vector<std::string> start_args(const std::string& exe, const Config& config) {
  std::vector<std::string> args{exe};
  if (fs::path(exe).filename().string().find("headless-shell") == std::string::npos)
    args.emplace_back("--headless=new");
  args.emplace_back("--remote-debugging-pipe");
  args.push_back(user_data_arg(config.profile));
  for (const char* flag :
       {"--no-first-run", "--no-default-browser-check", "--disable-gpu", "--disable-dev-shm-usage",
        "--disable-extensions", "--disable-background-networking", "--disable-sync",
        "--disable-features=Translate,MediaRouter", "--metrics-recording-only",
        "--password-store=basic", "--use-mock-keychain", "--hide-scrollbars", "--mute-audio",
        "--window-size=1280,800", "--lang=ko-KR", "--block-new-web-contents"})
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

ProfileTurn::ProfileTurn(std::string profile, std::shared_ptr<ProfileSlot> slot)
    : profile_(std::move(profile)), slot_(std::move(slot)), lock_(slot_->turn) {}

ProfileTurn take_turn(const std::string& profile) {
  return ProfileTurn(profile, slot_of(profile));
}

Result<cdp::CdpClient*> launch_or_reuse(ProfileTurn& turn, const Config& config) {
  ProfileSlot& slot = *turn.slot_;
  if (auto made = make_profile_folder(config.profile); !made)
    return fail("브라우저 프로필 폴더를 만들지 못했다: " + made.error().render());
  if (slot.browser && usable(*slot.browser, config)) return &slot.browser->client;
  // One start at a time on a profile, across processes: two starts would
  // each leave a browser on it, and only one can be recorded.
  const orvo::os::FileLock lock = ORVO_TRY(lock_profile(config.profile));
  // Whatever else runs on the profile goes first.
  close_locked(slot, config.profile);

  const std::optional<std::string> exe = config.bin ? config.bin : find_browser(std::nullopt, true);
  if (!exe) return fail("쓸 수 있는 브라우저가 없다");
  // The browser reads commands on its descriptor 3 and writes on 4.
  fdio::Pipe commands, replies;
  if (!commands.open() || !replies.open())
    return fail("브라우저를 띄우지 못했다(" + *exe + "): " + std::strerror(errno));
  const auto pid =
      start_detached(start_args(*exe, config), {commands.read.get(), replies.write.get()});
  if (!pid) return fail("브라우저를 띄우지 못했다(" + *exe + "): " + pid.error().render());
  // Only the browser holds its ends now: its going shows as the pipe's end.
  commands.read.reset();
  replies.write.reset();
  note_launched(*pid);
  {
    std::ofstream out(in_profile(config.profile, kPidFileName), std::ios::binary | std::ios::trunc);
    out << *pid;
  }
  auto held = std::make_unique<HeldBrowser>();
  held->pid = *pid;
  const auto st = orvo::os::read_proc_stat(*pid);
  held->start_time = st ? st->start_time : 0;
  held->mark = user_data_arg(config.profile);
  held->proxy = config.proxy;
  held->client =
      cdp::CdpClient{0, cdp::PipeConn(std::move(commands.write), std::move(replies.read)),
                     wait_limit(config.start_timeout)};
  slot.browser = std::move(held);

  // It is up once it answers; one that ends first or stays silent is closed.
  if (!cdp::call(slot.browser->client, std::nullopt, "Browser.getVersion",
                 remote::json::Object())) {
    close_locked(slot, config.profile);
    return fail("브라우저가 제때 뜨지 않았다");
  }
  return &slot.browser->client;
}

bool keep_if_answering(ProfileTurn& turn, std::chrono::milliseconds wait) {
  ProfileSlot& slot = *turn.slot_;
  if (!slot.browser) return false;
  cdp::CdpClient& client = slot.browser->client;
  const auto timeout = std::exchange(client.timeout, wait);
  const bool answers =
      !client.conn.broken() && slot.browser->runs() &&
      cdp::call(client, std::nullopt, "Browser.getVersion", remote::json::Object());
  client.timeout = timeout;
  if (!answers) close_browser(turn);
  return answers;
}

void close_browser(ProfileTurn& turn) {
  // A profile without the lock file never had a start: nothing to wait for,
  // and nothing is made in it.
  const std::string lock_path = in_profile(turn.profile(), kLockFileName);
  std::error_code ec;
  Result<orvo::os::FileLock> lock = orvo::os::FileLock();
  if (fs::exists(lock_path, ec)) lock = orvo::os::lock_file_exclusive(lock_path);
  close_locked(*turn.slot_, turn.profile());
}

void close_browser(const std::string& profile) {
  ProfileTurn turn = take_turn(profile);
  close_browser(turn);
}

bool has_browser(const std::string& profile) {
  {
    const std::shared_ptr<ProfileSlot> slot = slot_of(profile);
    const std::lock_guard turn(slot->turn);
    if (slot->browser) return true;
  }
  std::error_code ec;
  return fs::exists(in_profile(profile, kPidFileName), ec);
}

}  // namespace browser::launch
