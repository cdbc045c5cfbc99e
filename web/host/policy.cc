/*
 * Decides whether a host and port may be opened, and words the refusal. Where rules are given,
 * list_verdict speaks first: Refused ends the check, Listed relaxes the address tests, and
 * Unlisted leads on to them. resolve_allowed and resolve_addresses hand back the very addresses
 * they tested, so a caller that connects to those needs no second look-up.
 */
#include "web/host/policy.h"

#include "base/fill.h"

#include "web/host/address_class.h"
#include "web/host/url.h"

namespace browser::host {
namespace {

std::unexpected<Error> not_listed(std::string_view host, uint16_t port) {
  return fail(remote::fill("{}:{} 는 허용한 주소가 아니다", {host, std::to_string(port)}));
}

std::unexpected<Error> inside(std::string_view host) {
  return fail(remote::fill(
      "{} 는 사내망·이 컴퓨터 주소라 열지 않는다. 관리자가 정책 web.hosts 에 적은 주소만 연다",
      {host}));
}

// Turns "[::1]" into "::1" before parsing or look-up. The result is a view into the caller's text
// and owns nothing.
std::string_view without_brackets(std::string_view host) {
  while (!host.empty() && host.front() == '[') host.remove_prefix(1);
  while (!host.empty() && host.back() == ']') host.remove_suffix(1);
  return host;
}

}  // namespace

Result<void> check_host_allowed(const WebRules& rules, std::string_view host, uint16_t port) {
  switch (list_verdict(rules, host, port)) {
    case HostVerdict::Refused:
      return not_listed(host, port);
    case HostVerdict::Listed:
      return {};
    case HostVerdict::Unlisted:
      break;
  }
  // A literal gets its answer here, ahead of the dot test below. 2606:4700:4700::1111 has no dot
  // and would otherwise be refused as a single-label name.
  if (const auto ip = web::net::IpAddress::parse(without_brackets(host))) {
    if (!is_public_address(*ip)) return inside(host);
    return {};
  }
  if (host.find('.') == std::string_view::npos || host.ends_with(".localhost") ||
      host.ends_with(".internal") || host.ends_with(".local"))
    return inside(host);
  return {};
}

Result<std::vector<web::net::SocketAddress>> resolve_allowed(const WebRules& rules,
                                                             std::string_view host, uint16_t port,
                                                             const web::net::Resolver& resolver) {
  const HostVerdict verdict = list_verdict(rules, host, port);
  if (verdict == HostVerdict::Refused) return not_listed(host, port);
  auto addresses = resolver.resolve(without_brackets(host), port);
  if (addresses.empty()) return fail(remote::fill("{} 를 찾지 못했다(DNS)", {host}));
  for (const web::net::SocketAddress& a : addresses) {
    const bool refused =
        verdict == HostVerdict::Listed ? is_never_destination(a.ip) : !is_public_address(a.ip);
    if (refused) return inside(host);
  }
  return addresses;
}

Result<void> check_proxied_host(const WebRules& rules, std::string_view host, uint16_t port,
                                std::optional<web::net::Instant> deadline,
                                const web::net::Resolver& resolver) {
  ORVO_TRY(check_host_allowed(rules, host, port));
  // Refused has already ended at the check above, so this separates Listed from Unlisted.
  if (list_verdict(rules, host, port) == HostVerdict::Listed) return {};
  const std::string_view name = without_brackets(host);
  if (web::net::IpAddress::parse(name)) return {};  // an address literal: checked above
  const std::vector<web::net::SocketAddress> found =
      deadline ? ORVO_TRY(resolver.resolve_until(name, port, *deadline))
               : resolver.resolve(name, port);
  for (const web::net::SocketAddress& a : found)
    if (!is_public_address(a.ip)) return inside(host);
  return {};
}

Result<std::vector<web::net::SocketAddress>> resolve_addresses(std::string_view host, uint16_t port,
                                                               const web::net::Resolver& resolver) {
  auto addresses = resolver.resolve(without_brackets(host), port);
  if (addresses.empty()) return fail(remote::fill("{} 를 찾지 못했다", {host}));
  for (const web::net::SocketAddress& a : addresses) {
    if (is_local_address(a.ip))
      return fail(remote::fill("{} 는 열 수 없는 주소다(이 컴퓨터 자신·링크 로컬)", {host}));
  }
  return addresses;
}

Result<std::string> check_redirect(const WebRules& rules, std::string_view current_url,
                                   std::string_view location) {
  auto next = join_url(current_url, location);
  if (!next) return fail("넘겨 준 주소(Location)가 비었다");
  // Without a '#', find gives npos, the largest size_t, and min keeps the full length.
  next->resize(std::min(next->find('#'), next->size()));
  // The checks run on the joined URL, so a relative Location is judged by the host it inherits. No
  // name is looked up here; testing its addresses is the work of resolve_allowed or
  // check_proxied_host.
  const HostPort hp = ORVO_TRY(check_web_url(*next));
  ORVO_TRY(check_host_allowed(rules, hp.host, hp.port));
  return std::move(*next);
}

}  // namespace browser::host
