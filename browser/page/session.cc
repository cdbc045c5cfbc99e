#include "browser/page/session.h"

#include <algorithm>
#include <thread>

#include "browser/page/input.h"
#include "browser/page/tabs.h"

namespace browser::page {
namespace {

namespace json = remote::json;
using namespace std::chrono_literals;

constexpr auto kLoadPoll = 200ms;
constexpr auto kAfterLoad = 250ms;

json::Object object(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Object o;
  for (const auto& [name, value] : members) o.put(std::string(name), value);
  return o;
}

const json::Value* member_path(const json::Value& v, std::string_view a, std::string_view b) {
  const json::Value* first = v.find(a);
  return first ? first->find(b) : nullptr;
}

// "result"."value" of an evaluation or a function call; null when absent.
json::Value returned_value(const json::Value& result) {
  const json::Value* value = member_path(result, "result", "value");
  return value ? *value : json::Value();
}

std::string text_member(const json::Value& v, std::string_view name) {
  const json::Value* m = v.find(name);
  return m && m->is_string() ? m->as_string() : std::string();
}

json::Value viewport() {
  return object({{"width", kViewportWidth},
                 {"height", kViewportHeight},
                 {"deviceScaleFactor", 1},
                 {"mobile", false}});
}

// Attaches a session to the target and makes it the tab later actions drive.
Result<void> attach_to(AttachedPage& page, const std::string& target) {
  const json::Value attached =
      ORVO_TRY(cdp::call(*page.client, std::nullopt, "Target.attachToTarget",
                         object({{"targetId", target}, {"flatten", true}})));
  const json::Value* session = attached.find("sessionId");
  if (!session || !session->is_string()) return fail("브라우저 탭에 붙지 못했다");
  page.session = session->as_string();
  page.client->tab = target;
  return {};
}

// A new blank tab, in the same browser and so with its cookies and logins,
// attached and made the tab later actions drive.
Result<void> attach_new_tab(AttachedPage& page) {
  const json::Value created = ORVO_TRY(cdp::call(*page.client, std::nullopt, "Target.createTarget",
                                                 object({{"url", "about:blank"}})));
  const std::string target = text_member(created, "targetId");
  if (target.empty()) return fail("브라우저 탭을 새로 열지 못했다");
  return attach_to(page, target);
}

// The tab the earlier actions drove while it is there, else a new one. The
// browser is never asked for the list of its tabs: a page can make that too
// big to take.
Result<void> attach_own_tab(AttachedPage& page) {
  cdp::CdpClient& client = *page.client;
  if (!client.tab.empty()) {
    auto attached = attach_to(page, client.tab);
    // Only a tab that is gone is replaced; a browser that does not answer
    // fails the action.
    if (attached || client.late || client.conn.broken()) return attached;
  }
  return attach_new_tab(page);
}

// In place of a tab that leaves a call unanswered: the tab is closed (what
// runs in it with it) and a new blank one, in the same browser and so with
// its cookies and logins, takes its place.
Result<void> replace_tab(AttachedPage& page, const std::string& stuck,
                         std::chrono::milliseconds wait) {
  cdp::CdpClient& client = *page.client;
  client.timeout = wait;
  ORVO_TRY(cdp::call(client, std::nullopt, "Target.closeTarget", object({{"targetId", stuck}})));
  client.timeout = page.wait_budget;
  page.session.clear();
  return attach_new_tab(page);
}

}  // namespace

std::chrono::seconds wait_budget(const launch::Config& config) {
  return std::chrono::seconds(std::max<uint64_t>(config.start_timeout, 5));
}

Result<AttachedPage> attach_page(cdp::CdpClient& client, const launch::Config& config,
                                 Stuck stuck) {
  const std::chrono::seconds budget = wait_budget(config);
  client.timeout = budget;
  AttachedPage page{"", budget, &client, config.limit, std::nullopt};
  ORVO_TRY(attach_own_tab(page));
  const std::string target = client.tab;
  // The tabs pages opened since the last action are not the agent's.
  ORVO_TRY(close_other_tabs(client, config.probe_wait));
  if (stuck == Stuck::Replace) {
    // The action leaves what the tab shows: a tab whose page holds it (a
    // script that does not end) is not waited for longer than a probe.
    client.timeout = config.probe_wait;
    const auto answered =
        cdp::call(client, page.session, "Emulation.setDeviceMetricsOverride", viewport());
    client.timeout = budget;
    if (answered || !client.late) return page;
    ORVO_TRY(replace_tab(page, target, config.probe_wait));
  }
  (void)page_call(page, "Emulation.setDeviceMetricsOverride", viewport());
  return page;
}

void detach_page(AttachedPage& page, std::chrono::milliseconds wait) {
  // The session holds what the action made in the page (its objects, the
  // viewport); the connection outlives the action, so it goes explicitly.
  if (page.session.empty() || page.client->conn.broken()) return;
  page.client->timeout = wait;
  (void)cdp::call(*page.client, std::nullopt, "Target.detachFromTarget",
                  object({{"sessionId", page.session}}));
  page.session.clear();
}

namespace {

// One call of the action, on the page's session or the browser's own: once
// one has gone unanswered, the rest fail at once.
Result<json::Value> action_call(AttachedPage& page, const std::optional<std::string>& session,
                                std::string_view method, json::Value params) {
  if (page.late) return std::unexpected(*page.late);
  Result<json::Value> result = cdp::call(*page.client, session, method, std::move(params));
  if (!result && page.client->late) page.late = result.error();
  return result;
}

// The document's title as a world of our own reads it: the page's scripts
// run in another, so nothing they redefine reaches it, and an untitled
// page's is empty. Empty where it cannot be had.
std::string own_world_title(AttachedPage& page) {
  const auto world = page_call(page, "Page.createIsolatedWorld",
                               object({{"frameId", page.client->tab}, {"worldName", "orvo"}}));
  const json::Value* context = world ? world->find("executionContextId") : nullptr;
  if (!context || !context->is_number()) return {};
  const auto title = page_call(
      page, "Runtime.evaluate",
      object({{"expression", "document.title"}, {"contextId", *context}, {"returnByValue", true}}));
  const json::Value value = title ? returned_value(*title) : json::Value();
  return value.is_string() ? value.as_string() : std::string();
}

}  // namespace

Result<json::Value> page_call(AttachedPage& page, std::string_view method, json::Value params) {
  return action_call(page, page.session, method, std::move(params));
}

Result<json::Value> evaluate(AttachedPage& page, std::string_view script) {
  const json::Value result = ORVO_TRY(page_call(
      page, "Runtime.evaluate", object({{"expression", script}, {"returnByValue", true}})));
  return returned_value(result);
}

std::pair<std::string, std::string> location_title(AttachedPage& page) {
  // Both come from the browser: a script in the page would run among what
  // the page may have redefined.
  const auto info = action_call(page, std::nullopt, "Target.getTargetInfo",
                                object({{"targetId", page.client->tab}}));
  const json::Value* target = info ? info->find("targetInfo") : nullptr;
  std::string address = target ? text_member(*target, "url") : std::string();
  if (address.empty()) return {};
  // The target's own title is the address as the browser shows it where
  // the page has none, and the navigation history's can be made too large
  // to read: the title is the document's, read in a world of our own.
  return {std::move(address), own_world_title(page)};
}

Result<json::Value> call_function_on(AttachedPage& page, std::string_view mark,
                                     std::string_view function, std::vector<json::Value> args) {
  const int64_t id = ORVO_TRY(parse_ref(mark));
  const auto resolved = page_call(page, "DOM.resolveNode", object({{"backendNodeId", id}}));
  if (!resolved)
    return fail(std::string(mark) + " 는 지금 화면에 없다. snapshot 을 다시 보고 고른다");
  const json::Value* object_id = member_path(*resolved, "object", "objectId");
  if (!object_id || !object_id->is_string())
    return fail(std::string(mark) + " 는 지금 화면에 없다");
  json::Array arguments;
  for (json::Value& a : args) arguments.push_back(object({{"value", std::move(a)}}));
  const json::Value result = ORVO_TRY(page_call(page, "Runtime.callFunctionOn",
                                                object({{"objectId", *object_id},
                                                        {"functionDeclaration", function},
                                                        {"arguments", std::move(arguments)},
                                                        {"returnByValue", true}})));
  return returned_value(result);
}

std::optional<std::string> describe_ref(AttachedPage& page, std::string_view mark) {
  const auto label = call_function_on(page, mark, kDescribeFunction, {});
  if (!label || !label->is_string()) return std::nullopt;
  return label->as_string();
}

Result<void> click_at(AttachedPage& page, double x, double y) {
  for (const auto& [type, count] :
       {std::pair{"mouseMoved", 0}, std::pair{"mousePressed", 1}, std::pair{"mouseReleased", 1}}) {
    ORVO_TRY(page_call(
        page, "Input.dispatchMouseEvent",
        object({{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", count}})));
  }
  return {};
}

Result<void> press_key(AttachedPage& page, std::string_view name) {
  const std::optional<Key> key = find_key(name);
  if (!key) return fail(std::string(kKeyError));
  json::Object down = object({{"type", "keyDown"},
                              {"key", key->key},
                              {"code", key->code},
                              {"windowsVirtualKeyCode", key->virtual_key}});
  if (key->text) down.put("text", *key->text);
  ORVO_TRY(page_call(page, "Input.dispatchKeyEvent", std::move(down)));
  ORVO_TRY(page_call(page, "Input.dispatchKeyEvent",
                     object({{"type", "keyUp"},
                             {"key", key->key},
                             {"code", key->code},
                             {"windowsVirtualKeyCode", key->virtual_key}})));
  return {};
}

void settle(AttachedPage& page, std::chrono::milliseconds ms) {
  std::this_thread::sleep_for(ms);
  const auto start = std::chrono::steady_clock::now();
  while (!page.late && std::chrono::steady_clock::now() - start < page.wait_budget) {
    const auto state = evaluate(page, kReadyStateScript);
    if (state && state->is_string() && state->as_string() == "complete") break;
    std::this_thread::sleep_for(kLoadPoll);
  }
  std::this_thread::sleep_for(kAfterLoad);
}

}  // namespace browser::page
