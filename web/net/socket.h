// TCP sockets for the web client and the egress proxy: an owning handle, a
// connect bounded by a time-out, a listening socket, the receive and send
// time-outs of a connected socket, and what its peer has yet to take.
// Errors carry the system's own text.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/error.h"
#include "web/net/ip.h"

namespace web::net {

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket();
  Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Opens a TCP connection, waiting at most `timeout` for it to be accepted.
Result<Socket> connect_tcp(const SocketAddress& to, std::chrono::milliseconds timeout);

// A TCP socket listening at the address (port 0: one the system picks), and
// the port a bound socket has.
Result<Socket> listen_tcp(const SocketAddress& at, int backlog = 128);
uint16_t local_port(const Socket& socket);
// The address a socket is bound to, and the one a connected socket reached;
// nothing when the system does not tell.
std::optional<SocketAddress> local_address(const Socket& socket);
std::optional<SocketAddress> peer_address(const Socket& socket);

// The receive (or send) time-out of a socket; nothing waits without limit.
// Durations under a millisecond count as one millisecond.
bool set_receive_timeout(int fd, std::optional<std::chrono::microseconds> limit);
bool set_send_timeout(int fd, std::optional<std::chrono::microseconds> limit);

// The bytes sent on a connected socket that its peer has not taken yet: not
// acknowledged by a TCP peer (the end sent counts as one), not read by a
// local one (counted as the system accounts them). Nothing when the system
// does not tell.
std::optional<size_t> untaken_bytes(int fd);

// The system's text for an errno value.
std::string system_error_text(int err);

}  // namespace web::net
