/*
 * Opens a listening IPv4 TCP socket that only this machine can reach, and hands the caller its
 * descriptor to close.
 */
#include "testing/loopback.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

Listening listen_on_loopback(int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still zero, so bind picks a free one and getsockname writes it back.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ||
      ::listen(fd, backlog) || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len)) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot listen on the loopback address");
  }
  return {fd, ntohs(addr.sin_port)};
}

}  // namespace testing_support
