/*
 * Carries bytes over a socket under one fixed deadline and turns errno values into IoError. The
 * time left is worked out anew before each recv or send, so retries after a signal or many small
 * reads cannot stretch the exchange.
 */
#include "web/http/stream.h"

#include <sys/socket.h>

#include <cerrno>

namespace web::http {

IoResult<void> NetStream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t n = ORVO_TRY(write(bytes.data(), bytes.size()));
    bytes.remove_prefix(n);
  }
  return {};
}

IoError io_error_from_errno(int err) {
  // recv and send report an expired socket time-out as EAGAIN or EWOULDBLOCK, so these count as
  // time-outs as well.
  const bool timed_out = err == EAGAIN || err == EWOULDBLOCK || err == ETIMEDOUT;
  return {timed_out ? IoError::Kind::TimedOut : IoError::Kind::Other, net::system_error_text(err)};
}

std::chrono::microseconds TimedSocket::left() const {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now());
  // Once the deadline has passed the difference is zero or negative; a zero socket time-out would
  // mean waiting without end, so it is raised to 1000 microseconds.
  return std::max(left, std::chrono::microseconds(1000));
}

IoResult<size_t> TimedSocket::read(char* buf, size_t size) {
  while (true) {
    if (!net::set_receive_timeout(socket_.fd(), left()))
      return std::unexpected(io_error_from_errno(errno));
    const ssize_t n = ::recv(socket_.fd(), buf, size, 0);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return std::unexpected(io_error_from_errno(errno));
  }
}

IoResult<size_t> TimedSocket::write(const char* data, size_t size) {
  while (true) {
    if (!net::set_send_timeout(socket_.fd(), left()))
      return std::unexpected(io_error_from_errno(errno));
    const ssize_t n = ::send(socket_.fd(), data, size, MSG_NOSIGNAL);
    if (n > 0) return static_cast<size_t>(n);
    if (n == 0) return std::unexpected(IoError{IoError::Kind::Other, "nothing was written"});
    if (errno != EINTR) return std::unexpected(io_error_from_errno(errno));
  }
}

}  // namespace web::http
