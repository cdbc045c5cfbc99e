// Which hosts the runner may open:
//   check_host_allowed: the lists, then (for a host no list names) only a
//     public IP literal and no single-label or .localhost/.internal/.local
//     name; no look-up;
//   resolve_allowed: the lists, then every address the resolver gives must
//     be public (or, for a listed host, at least a real destination);
// An address that is not public (this computer, the intranet, or no class
// at all) is opened only for a listed host.
//   check_proxied_host: before a request goes to an HTTP proxy, which
//     resolves the name itself: check_host_allowed, then for a name no list
//     names what it resolves to here (by the deadline, when one is given):
//     one address that is not public refuses the host, and a name that does
//     not resolve here is left to the proxy;
//   check_redirect: a Location made absolute, without fragment, and checked
//     like the first address;
//   resolve_addresses: the egress proxy's look-up, without lists: every
//     address the resolver gives, unless one is of this computer (intranet
//     addresses pass; the proxy's host list decides about them).
// Errors are the texts shown to the agent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "web/host/rules.h"
#include "web/net/resolver.h"

namespace browser::host {

Result<void> check_host_allowed(const WebRules& rules, std::string_view host, uint16_t port);
Result<std::vector<web::net::SocketAddress>> resolve_allowed(
    const WebRules& rules, std::string_view host, uint16_t port,
    const web::net::Resolver& resolver = web::net::system_resolver());
Result<void> check_proxied_host(const WebRules& rules, std::string_view host, uint16_t port,
                                std::optional<web::net::Instant> deadline,
                                const web::net::Resolver& resolver = web::net::system_resolver());
Result<std::vector<web::net::SocketAddress>> resolve_addresses(
    std::string_view host, uint16_t port,
    const web::net::Resolver& resolver = web::net::system_resolver());
Result<std::string> check_redirect(const WebRules& rules, std::string_view current_url,
                                   std::string_view location);

}  // namespace browser::host
