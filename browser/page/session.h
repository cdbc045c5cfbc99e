// One page of the browser, attached over the DevTools Protocol for the length
// of one action, and the steps actions are made of.
//
//   AttachedPage page = ORVO_TRY(attach_page(address, config));
//   json::Value v = ORVO_TRY(evaluate(page, "document.title"));
//
//   attach_page(address, config)  connects (time-out max(start_timeout, 5) s,
//                       also for every reply), attaches to the first page
//                       target (a new blank one when there is none) and sets
//                       its viewport to 1280 x 800 at scale 1
//   page_call           one call on the page's session
//   evaluate(script)    the value of an expression (null when it has none)
//   location_title      address and title; both empty on any failure
//   call_function_on(mark, fn, args)  fn run on the element of a mark
//   describe_ref(mark)  a short label of that element, none on any failure
//   click_at(x, y)      a left click at a point in CSS pixels
//   press_key(name)     one press of a key from the key table
//   settle(ms)          sleeps ms, waits up to the wait budget for the page
//                       to finish loading (polling every 200 ms), then 250 ms
// Failures are the DevTools texts (see browser/cdp) or the driver's own.
// Dropping the page closes the connection; the browser keeps the tab.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "browser/cdp/call.h"
#include "browser/launch/launch.h"

namespace browser::page {

struct AttachedPage {
  std::string session;
  std::chrono::seconds wait_budget{};
  cdp::CdpClient client;
  uint64_t limit = 0;  // characters of a snapshot or a page text
};

// The wait of a start, of every reply and of a page load: at least 5 s.
std::chrono::seconds wait_budget(const launch::Config& config);

Result<AttachedPage> attach_page(std::string_view address, const launch::Config& config);

Result<remote::json::Value> page_call(AttachedPage& page, std::string_view method,
                                      remote::json::Value params);
Result<remote::json::Value> evaluate(AttachedPage& page, std::string_view script);
std::pair<std::string, std::string> location_title(AttachedPage& page);
Result<remote::json::Value> call_function_on(AttachedPage& page, std::string_view mark,
                                             std::string_view function,
                                             std::vector<remote::json::Value> args);
std::optional<std::string> describe_ref(AttachedPage& page, std::string_view mark);
Result<void> click_at(AttachedPage& page, double x, double y);
Result<void> press_key(AttachedPage& page, std::string_view name);
void settle(AttachedPage& page, std::chrono::milliseconds ms);

}  // namespace browser::page
