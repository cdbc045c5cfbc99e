/*
 * Wraps the socket calls for TCP over IPv4 and IPv6. SocketAddress values are turned into the
 * system's structures on the way in and back again on the way out. A connection is made in
 * non-blocking mode so that poll can bound the wait, then handed over in blocking mode, where the
 * receive and send time-outs take effect. The Socket handle closes its descriptor on each early
 * return.
 */
#include "web/net/socket.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace web::net {
namespace {

// Writes the address in the layout of its family, port in network byte order, and returns that
// layout's size, not the size of the whole storage, for connect and bind.
socklen_t fill(const SocketAddress& to, sockaddr_storage& out) {
  out = {};
  if (to.ip.v6) {
    auto& a = reinterpret_cast<sockaddr_in6&>(out);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(to.port);
    std::memcpy(&a.sin6_addr, to.ip.bytes.data(), 16);
    return sizeof a;
  }
  auto& a = reinterpret_cast<sockaddr_in&>(out);
  a.sin_family = AF_INET;
  a.sin_port = htons(to.port);
  std::memcpy(&a.sin_addr, to.ip.bytes.data(), 4);
  return sizeof a;
}

// The address getsockname or getpeername gives for a socket.
std::optional<SocketAddress> read_address(const Socket& socket,
                                          int (*get)(int, sockaddr*, socklen_t*)) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (get(socket.fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return std::nullopt;
  SocketAddress out;
  if (addr.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
    out.ip.v6 = true;
    std::memcpy(out.ip.bytes.data(), &a.sin6_addr, 16);
    out.port = ntohs(a.sin6_port);
    return out;
  }
  if (addr.ss_family != AF_INET) return std::nullopt;
  const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
  std::memcpy(out.ip.bytes.data(), &a.sin_addr, 4);
  out.port = ntohs(a.sin_port);
  return out;
}

bool set_timeout(int fd, int option, std::optional<std::chrono::microseconds> limit) {
  timeval tv{0, 0};  // zero: no time-out
  if (limit) {
    // A zero timeval means no time-out, so a limit of 0 or below must not reach the system as
    // zero; it becomes 1000 microseconds. A limit of 1500000 is split into 1 second and 500000
    // microseconds.
    const auto us = std::max<long long>(limit->count(), 1000);
    tv.tv_sec = static_cast<time_t>(us / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
  }
  return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

}  // namespace

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

Socket& Socket::operator=(Socket&& other) noexcept {
  // Moving a socket onto itself would otherwise close the descriptor it keeps.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

std::string system_error_text(int err) {
  char buf[256] = {};
  // The GNU strerror_r returns the text and may leave buf unused, so the result is what counts.
  return strerror_r(err, buf, sizeof buf);
}

Result<Socket> connect_tcp(const SocketAddress& to, std::chrono::milliseconds timeout) {
  sockaddr_storage addr;
  const socklen_t len = fill(to, addr);
  Socket s(::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valid()) return fail(system_error_text(errno));
  if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    if (errno != EINPROGRESS) return fail(system_error_text(errno));
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
      // Worked out anew each round, so a signal that interrupts poll does not restart the
      // time-out. Rounding up turns 0.4 ms left into 1 ms; rounding down would give 0 and end the
      // wait early.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return fail(system_error_text(ETIMEDOUT));
      pollfd p{s.fd(), POLLOUT, 0};
      const int n = ::poll(&p, 1, static_cast<int>(left.count()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(system_error_text(errno));
      if (n > 0) break;
    }
    // poll also reports the socket ready when the attempt has failed; SO_ERROR tells the outcome,
    // with 0 for a connection.
    int err = 0;
    socklen_t err_len = sizeof err;
    if (getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &err_len) != 0) err = errno;
    if (err != 0) return fail(system_error_text(err));
  }
  const int flags = fcntl(s.fd(), F_GETFL);
  if (flags < 0 || fcntl(s.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return fail(system_error_text(errno));
  const int one = 1;
  // Small writes go out at once instead of waiting for earlier data to be acknowledged. The
  // connection works without the option, so its result is not checked.
  setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

Result<Socket> listen_tcp(const SocketAddress& at, int backlog) {
  sockaddr_storage addr;
  const socklen_t len = fill(at, addr);
  Socket s(::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) return fail(system_error_text(errno));
  const int one = 1;
  // Lets bind take a port that still has old connections in TIME_WAIT, as after a quick restart.
  setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(s.fd(), backlog) != 0)
    return fail(system_error_text(errno));
  return s;
}

uint16_t local_port(const Socket& socket) {
  const auto at = local_address(socket);
  // Port 0 stands for an address that could not be read.
  return at ? at->port : 0;
}

std::optional<SocketAddress> local_address(const Socket& socket) {
  return read_address(socket, ::getsockname);
}

std::optional<SocketAddress> peer_address(const Socket& socket) {
  return read_address(socket, ::getpeername);
}

bool set_receive_timeout(int fd, std::optional<std::chrono::microseconds> limit) {
  return set_timeout(fd, SO_RCVTIMEO, limit);
}

bool set_send_timeout(int fd, std::optional<std::chrono::microseconds> limit) {
  return set_timeout(fd, SO_SNDTIMEO, limit);
}

std::optional<size_t> untaken_bytes(int fd) {
  int queued = 0;
  if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0) return std::nullopt;
  return static_cast<size_t>(queued);
}

}  // namespace web::net
