#include "runner/browser/op.h"

#include <filesystem>
#include <mutex>

#include "base/utf8.h"
#include "browser/launch/find.h"
#include "browser/page/driver.h"
#include "mask/text.h"
#include "os/folders.h"
#include "os/small_file.h"
#include "remote/wire/records.h"
#include "runner/browser/guard.h"
#include "web/host/rules.h"
#include "web/host/url.h"

namespace browser {
namespace {

namespace fs = std::filesystem;
namespace wire = remote::wire;
using wire::ErrCode;

constexpr uint64_t kTextLimit = 12000;
constexpr uint64_t kStartSeconds = 20;
constexpr std::string_view kAuthorityChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._:[]";

wire::Reply err(ErrCode code, std::string message) {
  return wire::reply::Err{code, std::move(message)};
}

// The actions that change what the page holds or does.
bool acts_on_page(const wire::Action& a) {
  return std::holds_alternative<wire::action::Click>(a) ||
         std::holds_alternative<wire::action::ClickXy>(a) ||
         std::holds_alternative<wire::action::Type>(a) ||
         std::holds_alternative<wire::action::Select>(a) ||
         std::holds_alternative<wire::action::Key>(a);
}

std::string masked(std::string_view text) {
  return mask::mask_text(text).text;
}

void mask_outcome(wire::Outcome& o) {
  o.url = masked(o.url);
  o.title = masked(o.title);
  o.text = masked(o.text);
  if (o.error) o.error = masked(*o.error);
  if (o.target) o.target = masked(*o.target);
}

// The record holds one path: anything past a path's longest is no record.
std::optional<std::string> read_record(const std::string& path) {
  const auto text = orvo::os::read_small_file(path, 64 << 10);
  if (!text) return std::nullopt;
  return std::string(utf8::trim(*text));
}

// The runner's browser actions take turns: they share one browser and its
// tab, and the guard holds the allow list of the action that runs. The
// detach's close waits for an action under way.
std::mutex& browser_turn() {
  static std::mutex mu;
  return mu;
}

}  // namespace

std::string profile_folder() {
  return orvo::os::join_path(orvo::os::config_dir(), "browser-profile");
}

std::string bundle_folder() {
  return orvo::os::join_path(orvo::os::config_dir(), "browser");
}

launch::Config runner_config(std::optional<std::string> bin, std::optional<std::string> proxy) {
  return launch::Config{.profile = profile_folder(),
                        .bin = std::move(bin),
                        .proxy = std::move(proxy),
                        .limit = kTextLimit,
                        .start_timeout = kStartSeconds,
                        .no_sandbox = false};
}

bool address_allowed(const std::vector<std::string>& allow, std::string_view url) {
  const std::string_view trimmed = utf8::trim(url);
  if (trimmed == "about:blank") return true;
  // Only the characters of a host name, an IP address and a port may stand
  // in the authority. Others make the browser read another host than a
  // parser would: it ends the host at a '\' as at a '/', takes what comes
  // before an '@' as a login ("https://evil.test\@allowed.test/" opens
  // evil.test), and drops tabs and line breaks.
  const auto authority = host::url_authority(trimmed);
  if (!authority || authority->find_first_not_of(kAuthorityChars) != std::string::npos)
    return false;
  const auto where = host::parse_web_url(trimmed);
  return where && host::any_pattern_matches(allow, where->host, where->port);
}

std::optional<std::string> find_installed_browser() {
  if (auto bundled = launch::find_browser(bundle_folder(), false)) return bundled;
  const auto recorded =
      read_record(orvo::os::join_path(bundle_folder(), std::string(kSystemBrowserRecord)));
  std::error_code ec;
  if (recorded && !recorded->empty() && fs::exists(*recorded, ec)) return recorded;
  return std::nullopt;
}

void close_leftover_browser() {
  const launch::Config config = runner_config(std::nullopt, std::nullopt);
  const std::lock_guard turn(browser_turn());
  if (!launch::has_browser(config.profile)) return;
  (void)page::run_action(config, wire::action::Close{});
}

wire::Reply run_browser_op(remote::Mode mode, const remote::json::Value& value, bool approved,
                           const std::vector<std::string>& allow) {
  auto action = wire::action_from_value(value);
  if (!action) {
    return err(ErrCode::Other, "브라우저 요청 모양이 맞지 않습니다: " + action.error().render());
  }
  if (acts_on_page(*action)) {
    if (mode == remote::Mode::ReadOnly) {
      return err(ErrCode::Refused,
                 "이 컴퓨터의 실행 권한이 '읽기 전용'이라 브라우저에서 누르거나 입력하지 않습니다");
    }
    if (!approved && mode != remote::Mode::Auto)
      return err(ErrCode::Refused, "승인이 필요한 브라우저 조작입니다");
  }
  if (const auto* open = std::get_if<wire::action::Open>(&*action);
      open && !address_allowed(allow, open->url)) {
    return err(ErrCode::Refused, "이번 작업에서 허용하지 않은 주소입니다");
  }
  auto bin = find_installed_browser();
  if (!bin) return err(ErrCode::NotFound, "이 컴퓨터에 쓸 수 있는 브라우저가 없습니다");

  const std::lock_guard turn(browser_turn());
  auto proxy = bind_guard(allow);
  if (!proxy)
    return err(ErrCode::Other,
               "브라우저가 거칠 주소 검사 프록시를 띄우지 못했습니다: " + proxy.error().render());
  const launch::Config config = runner_config(std::move(bin), *std::move(proxy));
  wire::Outcome outcome = page::run_action(config, *action);
  // Close leaves no page; every other action answers with the address the
  // page ended on, empty when it could not be read, and that is no allowed one.
  if (outcome.ok && !std::holds_alternative<wire::action::Close>(*action) &&
      !address_allowed(allow, outcome.url)) {
    (void)page::run_action(config, wire::action::Open{"about:blank"});
    const auto where = host::parse_web_url(outcome.url);
    outcome = page::failed_outcome(
        outcome.url.empty() ? "페이지 주소를 읽지 못해 빈 페이지로 되돌렸습니다"
                            : "허용하지 않은 주소(" + (where ? where->host : std::string()) +
                                  ")로 넘어가 빈 페이지로 되돌렸습니다");
  }
  mask_outcome(outcome);
  return wire::reply::Browser{wire::browser_outcome_to_value(outcome)};
}

}  // namespace browser
