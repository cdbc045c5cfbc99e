// The TCP connection of one web request under the address policy:
//   connect_target: directly (each address the policy allows, in the
//     resolver's order, 10 seconds each), or, given an upstream proxy,
//     through a CONNECT tunnel after check_proxied_host (the proxy resolves
//     the name, but a name that resolves here to an address the policy
//     refuses is refused unless listed);
//   connect_via_upstream: the tunnel itself: the proxy read as an http(s)
//     URL or a host with an optional port (3128), CONNECT sent, the answer
//     head read byte by byte so nothing after it is lost. The answer is
//     waited for 30 seconds at most, and never past the deadline when one
//     is given; a proxy that stays silent "did not answer". Its two steps
//     stand apart too (open_upstream, then request_tunnel on that
//     connection), for a caller that looks at the connection in between;
//   connect_to_proxy: the connection to a proxy that takes plain http in
//     absolute form: the proxy read the same way and opened as a listed
//     host (the request's rules need not allow it), each address in turn.
// The socket comes back without a read time-out. Errors are the texts shown
// to the agent; the policy's texts pass through.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "web/host/rules.h"
#include "web/net/resolver.h"
#include "web/net/socket.h"

namespace browser::proxy {

Result<web::net::Socket> connect_target(
    const host::WebRules& rules, std::string_view host, uint16_t port,
    std::optional<std::string_view> upstream,
    const web::net::Resolver& resolver = web::net::system_resolver(),
    std::optional<web::net::Instant> deadline = std::nullopt);

// The proxy's answer to CONNECT on the socket: its head read byte by byte up
// to the blank line that ends it (at most 8192 bytes), so nothing after it is
// taken; success when the status is 200. Given `until`, each read waits at
// most until then.
Result<void> read_connect_answer(int fd, std::string_view host, uint16_t port,
                                 std::optional<web::net::Instant> until = std::nullopt);

Result<web::net::Socket> connect_via_upstream(
    std::string_view proxy, std::string_view host, uint16_t port,
    const web::net::Resolver& resolver = web::net::system_resolver(),
    std::optional<web::net::Instant> deadline = std::nullopt);
Result<web::net::Socket> open_upstream(std::string_view proxy, const web::net::Resolver& resolver);
Result<void> request_tunnel(const web::net::Socket& upstream, std::string_view host, uint16_t port,
                            std::optional<web::net::Instant> deadline = std::nullopt);

Result<web::net::Socket> connect_to_proxy(
    std::string_view proxy, const web::net::Resolver& resolver = web::net::system_resolver());

}  // namespace browser::proxy
