// The runner's browser operation: one action of the agent on the headless
// browser of this computer, under the execution mode, the user's approval
// and the hosts this task may visit.
//
//   wire::Reply r = browser::run_browser_op(mode, op.action, op.approved, op.allow);
//
// run_browser_op reads the action; refuses one that acts on the page (click,
// click_xy, type, select, key) in read_only, and without approval unless the
// mode is auto; refuses to open an address outside `allow`; finds a browser
// (none: not_found) and runs the action on the profile's browser. A page
// that ends up outside `allow` (a redirect, a link), or whose address the
// browser does not give, is sent back to about:blank and reported as an
// error without its address, title or text. The address is the browser's
// own, never one the page's scripts could give (see location_title in
// browser/page/session.h).
// The page's address, title, text, error and target label pass the masker;
// a screenshot cannot be masked and is sent as the browser took it. Never
// fails: every failure is an err reply or an outcome with ok off.
//
// The browser's own requests (images, frames, scripts' requests, popups,
// navigations) go through the guard (guard.h), bound to `allow` for the
// action: they reach a listed host, or an unlisted one only at public
// addresses. Actions take turns, one at a time per process; the first that
// needs a browser starts it, and later ones (also those that waited) use it.
// A browser on the profile that does not go through this process's guard
// (one left by an earlier runner) is closed and another started.
//
//   address_allowed(allow, url)  "about:blank" always, "" never; else an http
//                      or https URL whose authority holds only letters, digits
//                      and "-._:[]" (no login, no '\', no blank) and whose
//                      host and port a pattern of `allow` matches
//   find_installed_browser()  a bundle browser (or ORVO_BROWSER_BIN), else
//                      the path the system-browser record names, when it
//                      still exists
//   close_leftover_browser()  quits the browser of the runner's profile when
//                      this process holds one or its pid file is there;
//                      never starts one
//
// Files: "{config}/browser-profile" (the profile), "{config}/browser" (the
// bundle folder) and in it "system-browser" (the recorded path).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "browser/launch/launch.h"
#include "remote/wire/mode.h"
#include "remote/wire/reply.h"

namespace browser {

inline constexpr std::string_view kSystemBrowserRecord = "system-browser";

remote::wire::Reply run_browser_op(remote::Mode mode, const remote::json::Value& action,
                                   bool approved, const std::vector<std::string>& allow);
bool address_allowed(const std::vector<std::string>& allow, std::string_view url);
std::optional<std::string> find_installed_browser();
void close_leftover_browser();

// The folders of the runner's browser, in the configuration folder.
std::string profile_folder();
std::string bundle_folder();
// The settings every action of the runner uses: limit 12000 characters,
// 20 seconds to start, the guard's proxy (guard.h), the sandbox on.
launch::Config runner_config(std::optional<std::string> bin, std::optional<std::string> proxy);

}  // namespace browser
