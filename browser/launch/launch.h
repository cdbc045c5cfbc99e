// Starting a headless browser on a private profile folder, reusing the one
// that already runs there, and closing it. All that is known of a running
// browser lives in its profile folder: "DevToolsActivePort" (written by the
// browser, see port_file.h) and "orvo-browser.pid" (the started process's id,
// decimal, no line end), so a browser outlives the program and the next
// action picks it up again. Starts and closes on one profile take turns
// (across threads and processes) through an exclusive lock on
// "orvo-browser.lock" in it.
//   launch_or_reuse(config)  the DevTools address of the profile's browser:
//                            the recorded one when its port answers (and,
//                            when config names a proxy, the recorded process
//                            was started by this process with it); else
//                            whatever runs on the profile is closed and a
//                            browser started now (see launched.h) is waited
//                            for up to wait_limit seconds (a browser that is
//                            late is left running)
//   close_browser(profile)   asks the browser to quit, ends it through its pid
//                            file when it does not, and deletes both files;
//                            never fails
//   start_args(exe, config)  the command line of a start; with a proxy, all
//                            the browser's traffic goes through it, loopback
//                            included, and WebRTC sends no UDP of its own
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace browser::launch {

// The browser settings of one action.
struct Config {
  std::string profile{};               // the browser's profile folder
  std::optional<std::string> bin{};    // the executable; searched for when absent
  std::optional<std::string> proxy{};  // handed to the browser as its proxy
  uint64_t limit = 0;                  // size limit of the page texts returned
  uint64_t start_timeout = 0;          // whole seconds a start may take
  bool no_sandbox = false;
};

inline constexpr std::string_view kPidFileName = "orvo-browser.pid";
inline constexpr std::string_view kLockFileName = "orvo-browser.lock";

std::vector<std::string> start_args(const std::string& exe, const Config& config);
// How long a start is waited for: start_timeout, but at least 10 seconds.
std::chrono::seconds wait_limit(uint64_t start_timeout);

Result<std::string> launch_or_reuse(const Config& config);
void close_browser(const std::string& profile);

}  // namespace browser::launch
