// One page of the browser, attached over the DevTools Protocol for the length
// of one action, and the steps actions are made of.
//
//   AttachedPage page = ORVO_TRY(attach_page(client, config));
//   json::Value v = ORVO_TRY(evaluate(page, "document.title"));
//   detach_page(page, 5s);
//
//   attach_page(client, config, stuck)  on the browser's connection (every
//                       reply waited for max(start_timeout, 5) s), attaches
//                       to the tab the earlier actions drove, else to a new
//                       blank one, closes every other tab (see tabs.h: each
//                       of those calls waits config.probe_wait at most), and
//                       sets its viewport to 1280 x 800 at scale 1. With
//                       Stuck::Replace, a tab that leaves that first call
//                       unanswered for config.probe_wait is closed and a new
//                       blank one attached in its place, in the same browser
//   detach_page(wait)   lets the page's session go (the connection stays
//                       with the browser), waiting at most `wait` for the
//                       answer; nothing when the connection is broken
//   page_call           one call on the page's session; once one call of
//                       the action has gone unanswered past its deadline
//                       (the page is busy), every later one fails at once
//                       with the same words, so that an action waits that
//                       long once at most
//   evaluate(script)    the value of an expression (null when it has none)
//   location_title      the address the browser shows for the tab (its
//                       target's information) and the document's title, as
//                       a script of ours reads it in a world of its own,
//                       which nothing the page's scripts redefine reaches
//                       (empty for an untitled page); never from the page's
//                       own world. Both empty when the address cannot be
//                       had; the title empty when it cannot be read
//   call_function_on(mark, fn, args)  fn run on the element of a mark
//   describe_ref(mark)  a short label of that element, none on any failure
//   click_at(x, y)      a left click at a point in CSS pixels
//   press_key(name)     one press of a key from the key table
//   settle(ms)          sleeps ms, waits up to the wait budget for the page
//                       to finish loading (polling every 200 ms; not after
//                       a call went unanswered), then 250 ms
// Failures are the DevTools texts (see browser/cdp) or the driver's own.
// The browser keeps the tab after the detach.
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
  cdp::CdpClient* client = nullptr;
  uint64_t limit = 0;         // characters of a snapshot or a page text
  std::optional<Error> late;  // the failure of the call that went unanswered
};

// The wait of a start, of every reply and of a page load: at least 5 s.
std::chrono::seconds wait_budget(const launch::Config& config);

// What attach_page does with a tab that does not answer its first call.
enum class Stuck {
  Wait,     // waits the whole budget; the action's later calls then fail at once
  Replace,  // waits config.probe_wait, then closes the tab and opens another
};

Result<AttachedPage> attach_page(cdp::CdpClient& client, const launch::Config& config,
                                 Stuck stuck = Stuck::Wait);
void detach_page(AttachedPage& page, std::chrono::milliseconds wait);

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
