/*
 * Takes DevTools addresses apart and opens TCP connections with a time limit. A WebSocket address
 * is split into authority and path, an authority into host and port, and tcp_connect tries the
 * addresses that host resolves to, in order, until one connects. Each try goes through
 * connect_until, which makes the socket non-blocking for the attempt so that poll can bound the
 * wait.
 */
#include "browser/cdp/tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace browser::cdp {
namespace {

using Clock = std::chrono::steady_clock;

// Connects one socket to one address within the deadline; 0 or an errno.
int connect_until(int fd, const addrinfo& ai, Clock::time_point deadline) {
  // Kept so that a connected socket can be set back to blocking. The failure paths leave it as it
  // is, since the caller closes it.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
  if (connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return errno;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return ETIMEDOUT;
      pollfd p{fd, POLLOUT, 0};
      // Clamped to what poll's int can hold. A signal leads to another round with the time left
      // measured anew.
      const int n = poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return ETIMEDOUT;
      break;
    }
    int err = 0;
    socklen_t len = sizeof err;
    // Being writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    if (err != 0) return err;
  }
  if (fcntl(fd, F_SETFL, flags) < 0) return errno;
  return 0;
}

}  // namespace

std::optional<WsAddress> split_ws_address(std::string_view address) {
  constexpr std::string_view kScheme = "ws://";
  if (!address.starts_with(kScheme)) return std::nullopt;
  address.remove_prefix(kScheme.size());
  const size_t slash = address.find('/');
  if (slash == std::string_view::npos) return WsAddress{std::string(address), ""};
  return WsAddress{std::string(address.substr(0, slash)), std::string(address.substr(slash + 1))};
}

std::optional<HostPort> split_host_port(std::string_view authority) {
  // The last colon, since an IPv6 host has its own: "[a::b]:80" gives "a::b" and 80. Without a
  // port, "[a::b]" is cut to "[a:", which the colon check below refuses.
  const size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = authority.substr(0, colon);
  const std::string_view port_text = authority.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return std::nullopt;  // an IPv6 address needs its brackets before a port
  }
  uint16_t port = 0;
  const char* end = port_text.data() + port_text.size();
  const auto [ptr, ec] = std::from_chars(port_text.data(), end, port);
  // The digits must fill the whole port text and fit 16 bits, so "80x" and "65536" are refused, as
  // is the empty host of ":80" or "[]:80".
  if (port_text.empty() || ec != std::errc() || ptr != end || host.empty()) return std::nullopt;
  return HostPort{std::string(host), port};
}

std::expected<int, std::string> tcp_connect(const HostPort& where,
                                            std::chrono::milliseconds timeout, HostForm form) {
  // One deadline for all the addresses: a slow one leaves less time for those after it.
  const auto deadline = Clock::now() + timeout;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (form == HostForm::NumericOnly ? AI_NUMERICHOST : 0);
  addrinfo* list = nullptr;
  const std::string service = std::to_string(where.port);
  if (const int rc = getaddrinfo(where.host.c_str(), service.c_str(), &hints, &list); rc != 0)
    return std::unexpected(rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc));
  // Ends up as the reason of the last address tried; this first value stands only if the list is
  // empty.
  int last = ECONNREFUSED;
  for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      last = errno;
      continue;
    }
    last = connect_until(fd, *ai, deadline);
    if (last == 0) {
      freeaddrinfo(list);
      return fd;
    }
    // A failed socket is closed before the next try, so only the connected one reaches the caller.
    close(fd);
  }
  freeaddrinfo(list);
  return std::unexpected(std::strerror(last));
}

}  // namespace browser::cdp
