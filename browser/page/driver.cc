/*
 * Carries out one action on a profile's browser and makes one Outcome of what happens. run_action
 * takes the turn, gets a browser and a tab and passes the page to perform, which picks the
 * function for the action's type; these talk to the page, wait with settle and mostly end in
 * snapshot_with. Failures travel up as Result errors and become a failed Outcome in run_action.
 * After the action, run_action uses late and kept to decide step by step whether the browser
 * stays.
 */
#include "browser/page/driver.h"

#include <limits>
#include <thread>

#include "base/utf8.h"
#include "browser/page/input.h"
#include "browser/page/snapshot.h"
#include "browser/page/tabs.h"

namespace browser::page {
namespace {

namespace json = remote::json;
namespace wire = remote::wire;
namespace action = remote::wire::action;
using namespace std::chrono_literals;
using wire::Outcome;

json::Object object(std::string_view name, json::Value value) {
  json::Object o;
  o.put(std::string(name), std::move(value));
  return o;
}

// Gives none for a null pointer, for another kind and for a number too big: 9223372036854775807
// passes, and one more is refused instead of wrapping to a negative number.
std::optional<int64_t> signed_integer(const json::Value* v) {
  if (!v || !v->is_integer()) return std::nullopt;
  if (v->kind() == json::Kind::Negative) return v->as_negative();
  if (v->as_unsigned() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return std::nullopt;
  return static_cast<int64_t>(v->as_unsigned());
}

// The middle of the first quad a node's boxes give, when they give one.
std::optional<Pixels> quad_center(const json::Value& quads) {
  const json::Value* list = quads.find("quads");
  if (!list || !list->is_array() || list->as_array().empty()) return std::nullopt;
  const json::Value& first = list->as_array().front();
  if (!first.is_array() || first.as_array().size() < 8) return std::nullopt;
  const json::Array& q = first.as_array();
  double sum[2] = {0, 0};
  for (size_t i = 0; i < q.size(); ++i) {
    if (!q[i].is_number()) return std::nullopt;
    // Even places hold x and odd ones y. For 10,20, 110,20, 110,60, 10,60 the sums are 240 and
    // 160; over four corners that gives the point 60,40.
    sum[i % 2] += q[i].as_double();
  }
  const double per_axis[2] = {static_cast<double>((q.size() + 1) / 2),
                              static_cast<double>(q.size() / 2)};
  return Pixels{sum[0] / per_axis[0], sum[1] / per_axis[1]};
}

Result<Outcome> snapshot_with(AttachedPage& page, std::optional<std::string> target) {
  Outcome o;
  o.target = std::move(target);
  return page_snapshot(page, std::move(o));
}

Result<Outcome> open(AttachedPage& page, const action::Open& a) {
  // check_open_url trims only its own copy, so the blanks it passed over must come off here as
  // well.
  const json::Value nav =
      ORVO_TRY(page_call(page, "Page.navigate", object("url", std::string(utf8::trim(a.url)))));
  // Page.navigate can answer without a call error and still report a failed load in errorText, so
  // both are checked.
  if (const json::Value* error = nav.find("errorText");
      error && error->is_string() && !error->as_string().empty())
    return fail("페이지를 열지 못했다: " + error->as_string());
  settle(page, 300ms);
  return snapshot_with(page, std::nullopt);
}

Result<Outcome> click(AttachedPage& page, const action::Click& a) {
  // The label is read before the click, since the click may change the element or take it off the
  // page.
  std::optional<std::string> label = describe_ref(page, a.ref);
  const int64_t id = ORVO_TRY(parse_ref(a.ref));
  (void)page_call(page, "DOM.scrollIntoViewIfNeeded", object("backendNodeId", id));
  // Measured after the scroll, because the quads are viewport coordinates and would be stale
  // otherwise. The scroll's own failure is ignored: without a usable quad the element's click() is
  // called instead.
  const auto quads = page_call(page, "DOM.getContentQuads", object("backendNodeId", id));
  if (const auto center = quads ? quad_center(*quads) : std::nullopt) {
    ORVO_TRY(click_at(page, center->x, center->y));
  } else {
    ORVO_TRY(call_function_on(page, a.ref, kClickFunction, {}));
  }
  settle(page, 400ms);
  return snapshot_with(page, std::move(label));
}

Result<Outcome> click_xy(AttachedPage& page, const action::ClickXy& a) {
  const std::optional<Pixels> at = point_pixels(a.x, a.y);
  if (!at) return fail(std::string(kPointError));
  std::optional<std::string> label;
  if (const auto named = evaluate(page, point_label_script(at->x, at->y));
      named && named->is_string() && !named->as_string().empty())
    label = named->as_string();
  ORVO_TRY(click_at(page, at->x, at->y));
  settle(page, 400ms);
  return snapshot_with(page, std::move(label));
}

Result<Outcome> type(AttachedPage& page, const action::Type& a) {
  std::optional<std::string> label = describe_ref(page, a.ref);
  // Must come before the insert: Input.insertText goes to the focused element, and the old value
  // would otherwise stay beside the new text.
  ORVO_TRY(call_function_on(page, a.ref, kFocusClearFunction, {}));
  ORVO_TRY(page_call(page, "Input.insertText", object("text", a.text)));
  if (a.submit) {
    ORVO_TRY(press_key(page, "enter"));
    settle(page, 400ms);
  } else {
    std::this_thread::sleep_for(150ms);
  }
  return snapshot_with(page, std::move(label));
}

Result<Outcome> select(AttachedPage& page, const action::Select& a) {
  std::optional<std::string> label = describe_ref(page, a.ref);
  const json::Value chosen =
      ORVO_TRY(call_function_on(page, a.ref, kChooseOptionFunction, {a.value}));
  // The page function gives false when no option has this value or trimmed text; anything but true
  // counts as that failure.
  if (!(chosen.is_bool() && chosen.as_bool())) return fail(a.value + " 라는 선택지가 없다");
  settle(page, 200ms);
  return snapshot_with(page, std::move(label));
}

Result<Outcome> back(AttachedPage& page) {
  const json::Value history =
      ORVO_TRY(page_call(page, "Page.getNavigationHistory", json::Object()));
  // A missing or unreadable index counts as 0, which the test below refuses, as it does the first
  // entry. With currentIndex 2 the entry at 1 is taken, and its id, not its place, is sent.
  const int64_t current = signed_integer(history.find("currentIndex")).value_or(0);
  const int64_t index = std::max<int64_t>(current - 1, 0);
  const json::Value* entries = history.find("entries");
  if (current > 0 && entries && entries->is_array() &&
      entries->as_array().size() > static_cast<uint64_t>(index)) {
    const json::Value& entry = entries->as_array()[static_cast<size_t>(index)];
    if (const auto id = signed_integer(entry.find("id"))) {
      ORVO_TRY(page_call(page, "Page.navigateToHistoryEntry", object("entryId", *id)));
      settle(page, 300ms);
      return snapshot_with(page, std::nullopt);
    }
  }
  return fail("뒤로 갈 페이지가 없다");
}

Result<Outcome> screenshot(AttachedPage& page) {
  return located_read(page, Outcome(), [&page](Outcome& o) -> Result<void> {
    json::Object params;
    params.put("format", "jpeg");
    params.put("quality", 70);
    const json::Value shot = ORVO_TRY(page_call(page, "Page.captureScreenshot", std::move(params)));
    if (const json::Value* data = shot.find("data"); data && data->is_string())
      o.jpeg_b64 = data->as_string();
    o.ok = true;
    return {};
  });
}

Result<Outcome> text(AttachedPage& page) {
  return located_read(page, Outcome(), [&page](Outcome& o) -> Result<void> {
    const json::Value body = ORVO_TRY(evaluate(page, kBodyTextScript));
    // Both views point into body, so body has to live until the text is copied into o.
    const std::string_view all = body.is_string() ? std::string_view(body.as_string()) : "";
    const std::string_view kept = utf8::first_chars(all, page.limit);
    o.text = std::string(kept);
    o.truncated = o.truncated || kept.size() < all.size();
    o.ok = true;
    return {};
  });
}

}  // namespace

Outcome ok_outcome() {
  Outcome o;
  o.ok = true;
  return o;
}

Outcome failed_outcome(std::string message) {
  Outcome o;
  o.error = std::move(message);
  return o;
}

// The branch for the action's type is chosen at compile time. A type added to the variant needs a
// branch here, or the lambda ends without returning anything. run_action answers close before it
// gets here, so that branch serves direct callers.
Result<Outcome> perform(AttachedPage& page, const wire::Action& act) {
  return std::visit(
      [&](const auto& a) -> Result<Outcome> {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, action::Open>) return open(page, a);
        if constexpr (std::is_same_v<T, action::Snapshot>) return snapshot_with(page, std::nullopt);
        if constexpr (std::is_same_v<T, action::Click>) return click(page, a);
        if constexpr (std::is_same_v<T, action::ClickXy>) return click_xy(page, a);
        if constexpr (std::is_same_v<T, action::Type>) return type(page, a);
        if constexpr (std::is_same_v<T, action::Select>) return select(page, a);
        if constexpr (std::is_same_v<T, action::Key>) {
          ORVO_TRY(press_key(page, a.key));
          settle(page, 300ms);
          return snapshot_with(page, std::nullopt);
        }
        if constexpr (std::is_same_v<T, action::Back>) return back(page);
        if constexpr (std::is_same_v<T, action::Screenshot>) return screenshot(page);
        if constexpr (std::is_same_v<T, action::Text>) return text(page);
        if constexpr (std::is_same_v<T, action::Close>) return ok_outcome();
      },
      act);
}

Outcome run_action(const launch::Config& config, const wire::Action& act) {
  if (const auto* o = std::get_if<action::Open>(&act)) {
    // Checked before the turn is taken, so a refused address neither waits for another action nor
    // starts a browser.
    if (auto checked = check_open_url(o->url); !checked)
      return failed_outcome(checked.error().render());
  }
  launch::ProfileTurn turn = launch::take_turn(config.profile);
  if (std::holds_alternative<action::Close>(act)) {
    launch::close_browser(turn);
    return ok_outcome();
  }
  const auto client = launch::launch_or_reuse(turn, config);
  if (!client) return failed_outcome(client.error().render());
  // An open leaves the page the tab shows, so a tab that no longer answers
  // is given up for a new one rather than waited on.
  auto page = attach_page(**client, config,
                          std::holds_alternative<action::Open>(act) ? Stuck::Replace : Stuck::Wait);
  // A failed attach becomes the outcome but does not return yet: the checks below still have to
  // decide about the browser.
  Result<Outcome> outcome = page ? perform(*page, act) : std::unexpected(page.error());
  // A call that went unanswered costs the browser only when it does not
  // answer a probe either: a slow or busy page fails its action, no more.
  // One that went away goes now. Either way the next action starts another.
  const bool late = page ? page->late.has_value() : (*client)->late;
  // The probe runs only after a late call; otherwise the browser counts as kept without being
  // asked.
  bool kept = !late || launch::keep_if_answering(turn, config.probe_wait);
  // A browser that answers but cannot give the action its one tab (a reply
  // too big to take, too many tabs) would fail every later action the same
  // way: it goes as one gone does.
  if (kept && !page && !(*client)->late) {
    launch::close_browser(turn);
    kept = false;
  }
  // Nor are the tabs the page opened during the action the agent's.
  if (kept && page && !close_other_tabs(**client, config.probe_wait)) {
    // A late reply here earns the browser a probe; a failure that was not late closes it outright.
    if ((*client)->late) {
      kept = launch::keep_if_answering(turn, config.probe_wait);
    } else {
      launch::close_browser(turn);
      kept = false;
    }
  }
  if (kept && page) {
    detach_page(*page, config.probe_wait);
    kept = !(*client)->late || launch::keep_if_answering(turn, config.probe_wait);
  }
  // Skipped when kept is off, as the browser has then been closed already or has failed its probe.
  if (kept && (*client)->conn.broken()) launch::close_browser(turn);
  // The outcome dates from before the clean-up, so a click that worked still returns its snapshot
  // when the browser is closed afterwards.
  if (!outcome) return failed_outcome(outcome.error().render());
  return *std::move(outcome);
}

}  // namespace browser::page
