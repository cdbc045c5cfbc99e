/*
 * Opens the connection for a web request, directly or through a CONNECT tunnel, with the address
 * policy asked before any connection is made. A direct connection goes to the addresses the policy
 * returned. A tunnel takes two steps on one socket: open_upstream connects to the proxy, then
 * request_tunnel sends CONNECT and has read_connect_answer judge the reply. Once the tunnel is
 * open, the next byte to read is the first one after the answer head.
 */
#include "web/proxy/connect.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "base/fill.h"
#include "base/utf8.h"
#include "web/host/policy.h"
#include "web/host/url.h"

namespace browser::proxy {
namespace {

constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::seconds kAnswerTimeout{30};
constexpr size_t kMaxAnswerHead = 8192;
constexpr char kNoAnswer[] = "프록시가 답하지 않았다";

std::optional<host::HostPort> read_proxy_address(std::string_view proxy) {
  if (auto hp = host::parse_web_url(proxy)) return hp;
  return host::parse_authority(utf8::trim(proxy), 3128);
}

}  // namespace

Result<web::net::Socket> connect_target(const host::WebRules& rules, std::string_view host,
                                        uint16_t port, std::optional<std::string_view> upstream,
                                        const web::net::Resolver& resolver,
                                        std::optional<web::net::Instant> deadline) {
  // An upstream of nothing but white space counts as none.
  if (upstream && !utf8::trim(*upstream).empty()) {
    ORVO_TRY(host::check_proxied_host(rules, host, port, deadline, resolver));
    return connect_via_upstream(*upstream, host, port, resolver, deadline);
  }
  // The addresses come from the policy check itself and are connected to as they are, so no second
  // look-up can bring in one that was not checked.
  const auto addresses = ORVO_TRY(host::resolve_allowed(rules, host, port, resolver));
  for (const web::net::SocketAddress& a : addresses) {
    if (auto s = web::net::connect_tcp(a, kConnectTimeout)) return std::move(*s);
  }
  return fail(remote::fill("{}:{} 에 연결하지 못했다(10초)", {host, std::to_string(port)}));
}

Result<void> read_connect_answer(int fd, std::string_view host, uint16_t port,
                                 std::optional<web::net::Instant> until) {
  std::string head;
  while (!head.ends_with("\r\n\r\n")) {
    // Keeps a proxy that never ends its head from growing the string without bound.
    if (head.size() > kMaxAnswerHead) return fail(kNoAnswer);
    if (until) {
      // Taken anew for each byte, so a proxy that trickles its answer cannot stretch the wait past
      // the limit.
      const auto left = *until - std::chrono::steady_clock::now();
      // A receive time-out may end a little early: only the limit itself ends the wait.
      if (left <= std::chrono::steady_clock::duration::zero()) return fail(kNoAnswer);
      web::net::set_receive_timeout(fd, std::chrono::ceil<std::chrono::microseconds>(left));
    }
    char c = 0;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // With a limit, a read that timed out goes back to the check above; without one, the
      // socket's own time-out ends the wait.
      if (until) continue;
      return fail(kNoAnswer);
    }
    if (n < 0) return fail(web::net::system_error_text(errno));
    if (n == 0) return fail(kNoAnswer);
    head.push_back(c);
  }
  const std::string text = utf8::make_valid(head);
  const auto tokens = utf8::split_white_space(text);
  // In "HTTP/1.1 407 Proxy Authentication Required" the second token is 407. A head of blank lines
  // has no tokens, so the status is empty and counts as a refusal.
  const std::string_view status = tokens.size() > 1 ? tokens[1] : "";
  if (status != "200")
    return fail(remote::fill("프록시가 {}:{} 연결을 거절했다(HTTP {})",
                             {host, std::to_string(port), status}));
  return {};
}

Result<web::net::Socket> open_upstream(std::string_view proxy, const web::net::Resolver& resolver) {
  const auto hp = read_proxy_address(proxy);
  if (!hp) return fail("프록시 주소 모양이 이상하다");
  const auto addresses = resolver.resolve(hp->host, hp->port);
  if (addresses.empty()) return fail(remote::fill("프록시 {} 를 찾지 못했다(DNS)", {hp->host}));
  // Only the resolver's first address is tried here, unlike in connect_to_proxy.
  auto sock = web::net::connect_tcp(addresses.front(), kConnectTimeout);
  if (!sock)
    return fail(remote::fill("프록시 {}:{} 에 연결하지 못했다(10초)",
                             {hp->host, std::to_string(hp->port)}));
  return std::move(*sock);
}

Result<void> request_tunnel(const web::net::Socket& upstream, std::string_view host, uint16_t port,
                            std::optional<web::net::Instant> deadline) {
  // The earlier of the two limits wins: a deadline 5 seconds away cuts the 30 to 5, one 60 seconds
  // away leaves 30, and no deadline counts as the farthest time.
  const web::net::Instant until = std::min(std::chrono::steady_clock::now() + kAnswerTimeout,
                                           deadline.value_or(web::net::Instant::max()));
  // Brackets keep an IPv6 address apart from its port: 2001:db8::1 with 443 becomes
  // [2001:db8::1]:443.
  const std::string target =
      (host.find(':') != std::string_view::npos ? "[" + std::string(host) + "]"
                                                : std::string(host)) +
      ":" + std::to_string(port);
  const std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n";
  for (size_t done = 0; done < request.size();) {
    // send may take only part of the request, so the loop goes on from done. MSG_NOSIGNAL turns a
    // connection the proxy has closed into an error instead of a SIGPIPE, which by default ends
    // the process.
    const ssize_t n =
        ::send(upstream.fd(), request.data() + done, request.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(web::net::system_error_text(errno));
    done += static_cast<size_t>(n);
  }
  ORVO_TRY(read_connect_answer(upstream.fd(), host, port, until));
  // Reading the answer left a receive time-out on the socket; left in place, it would cut off
  // later reads in the tunnel.
  web::net::set_receive_timeout(upstream.fd(), std::nullopt);
  return {};
}

Result<web::net::Socket> connect_via_upstream(std::string_view proxy, std::string_view host,
                                              uint16_t port, const web::net::Resolver& resolver,
                                              std::optional<web::net::Instant> deadline) {
  web::net::Socket sock = ORVO_TRY(open_upstream(proxy, resolver));
  ORVO_TRY(request_tunnel(sock, host, port, deadline));
  return sock;
}

Result<web::net::Socket> connect_to_proxy(std::string_view proxy,
                                          const web::net::Resolver& resolver) {
  const auto at = read_proxy_address(proxy);
  if (!at) return fail("프록시 주소 모양이 이상하다");
  // A pattern cannot carry a port beside an IPv6 address; that address
  // alone is listed then.
  host::WebRules to_proxy;
  to_proxy.hosts.push_back(at->host.find(':') != std::string::npos
                               ? at->host
                               : at->host + ":" + std::to_string(at->port));
  return connect_target(to_proxy, at->host, at->port, std::nullopt, resolver);
}

}  // namespace browser::proxy
