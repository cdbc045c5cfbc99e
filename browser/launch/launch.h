// Starting a headless browser on a private profile folder, reusing the one
// this process started there, and closing it. The browser speaks DevTools
// only on a pair of pipes this process holds (see browser/cdp/pipe.h): no
// other process, of this user or another, can reach it, and it quits when
// the pipes close, so it does not outlive this process. The profile folder
// records "orvo-browser.pid" (the started process's id, decimal, no line
// end), so that a browser an earlier run left there is closed before another
// starts. Starts and closes on one profile take turns across processes
// through an exclusive lock on "orvo-browser.lock" in it; within this
// process all work on a profile's browser takes turns through ProfileTurn.
//
//   ProfileTurn turn = take_turn(config.profile);   // one action at a time
//   cdp::CdpClient* client = ORVO_TRY(launch_or_reuse(turn, config));
//
//   launch_or_reuse(turn, config)  the client of the profile's browser: the
//                  one this process started, while it runs, its pipes are
//                  whole and it goes through config's proxy; else whatever
//                  runs on the profile is closed and a browser started now,
//                  waited for (its first answer) up to wait_limit seconds; a
//                  browser that is late or ends at once is closed again
//   keep_if_answering(turn, wait)  after an action that got no answer in
//                  time: the held browser stays when it answers a short
//                  probe (Browser.getVersion within `wait`), as one that only
//                  a slow page kept waiting does; one that does not, or has
//                  gone, is closed, so the next action starts another
//   close_browser(turn)  asks the held browser to quit and ends it when it
//                  does not, ends the one the pid file names while it still
//                  runs on this profile, and deletes the pid file; never
//                  fails. close_browser(profile) takes the turn itself.
//   has_browser(profile)  this process holds a browser there, or the profile
//                  records one
//   start_args(exe, config)  the command line of a start: pages may open no
//                  window or tab of their own where the browser takes that
//                  (a headless shell; a full browser still lets a click
//                  open one); with a proxy, all
//                  the browser's traffic goes through it, loopback included,
//                  and WebRTC sends no UDP of its own
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "browser/cdp/call.h"

namespace browser::launch {

// The browser settings of one action.
struct Config {
  std::string profile{};               // the browser's profile folder
  std::optional<std::string> bin{};    // the executable; searched for when absent
  std::optional<std::string> proxy{};  // handed to the browser as its proxy
  uint64_t limit = 0;                  // size limit of the page texts returned
  uint64_t start_timeout = 0;          // whole seconds a start may take
  bool no_sandbox = false;
  // How long a browser that let an action's call go unanswered has to
  // answer the probe that decides whether it is kept.
  std::chrono::milliseconds probe_wait{5000};
};

inline constexpr std::string_view kPidFileName = "orvo-browser.pid";
inline constexpr std::string_view kLockFileName = "orvo-browser.lock";

struct ProfileSlot;

// This process's hold on one profile's browser, for the length of an action.
class ProfileTurn {
 public:
  const std::string& profile() const { return profile_; }

 private:
  friend ProfileTurn take_turn(const std::string& profile);
  friend Result<cdp::CdpClient*> launch_or_reuse(ProfileTurn& turn, const Config& config);
  friend void close_browser(ProfileTurn& turn);
  friend bool keep_if_answering(ProfileTurn& turn, std::chrono::milliseconds wait);
  ProfileTurn(std::string profile, std::shared_ptr<ProfileSlot> slot);

  std::string profile_;
  std::shared_ptr<ProfileSlot> slot_;
  std::unique_lock<std::mutex> lock_;
};

std::vector<std::string> start_args(const std::string& exe, const Config& config);
// How long a start is waited for: start_timeout, but at least 10 seconds.
std::chrono::seconds wait_limit(uint64_t start_timeout);

ProfileTurn take_turn(const std::string& profile);
Result<cdp::CdpClient*> launch_or_reuse(ProfileTurn& turn, const Config& config);
bool keep_if_answering(ProfileTurn& turn, std::chrono::milliseconds wait);
void close_browser(ProfileTurn& turn);
void close_browser(const std::string& profile);
bool has_browser(const std::string& profile);

}  // namespace browser::launch
