#include "browser/page/tabs.h"

#include <optional>
#include <set>
#include <string>
#include <utility>

namespace browser::page {
namespace {

namespace json = remote::json;

// Turning discovery on names only pages: frames and workers, whose
// addresses a page may make as long as it likes, are not announced at all.
json::Object discover(bool on) {
  json::Object o;
  o.put("discover", on);
  if (on) {
    json::Object pages;
    pages.put("type", "page");
    o.put("filter", json::Array{std::move(pages)});
  }
  return o;
}

// The id of a page that a "Target.targetCreated" event announces.
std::optional<std::string> created_page(const json::Value& event) {
  const json::Value* method = event.find("method");
  if (!method || !method->is_string() || method->as_string() != "Target.targetCreated")
    return std::nullopt;
  const json::Value* params = event.find("params");
  const json::Value* info = params ? params->find("targetInfo") : nullptr;
  if (!info) return std::nullopt;
  const json::Value* type = info->find("type");
  const json::Value* id = info->find("targetId");
  if (!type || !type->is_string() || type->as_string() != "page" || info->find("subtype") || !id ||
      !id->is_string())
    return std::nullopt;
  return id->as_string();
}

Result<void> answered(const Result<json::Value>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace

Result<void> close_other_tabs(cdp::CdpClient& client, std::chrono::milliseconds wait) {
  const auto timeout = std::exchange(client.timeout, wait);
  std::set<std::string> pages;
  bool too_many = false;
  client.on_event = [&](const json::Value& event) {
    auto id = created_page(event);
    if (!id || *id == client.tab) return;
    if (pages.size() < kMaxOtherTabs)
      pages.insert(*std::move(id));
    else
      too_many = too_many || !pages.contains(*id);
  };
  // Turned on, discovery announces every target there is before its answer.
  // It may have stayed on after an action that went unanswered; only
  // turning it on again announces them again.
  Result<void> done =
      cdp::send_call(client, std::nullopt, "Target.setDiscoverTargets", discover(false));
  if (done)
    done = answered(cdp::call(client, std::nullopt, "Target.setDiscoverTargets", discover(true)));
  client.on_event = nullptr;
  if (done && too_many) done = fail("브라우저에 탭이 너무 많이 열렸다");
  for (const std::string& id : pages) {
    if (!done) break;
    json::Object close;
    close.put("targetId", id);
    done = cdp::send_call(client, std::nullopt, "Target.closeTarget", std::move(close));
  }
  // Answered in turn: its answer comes after those of every close.
  if (done)
    done = answered(cdp::call(client, std::nullopt, "Target.setDiscoverTargets", discover(false)));
  else if (!client.conn.broken())
    (void)cdp::send_call(client, std::nullopt, "Target.setDiscoverTargets", discover(false));
  client.timeout = timeout;
  return done;
}

}  // namespace browser::page
