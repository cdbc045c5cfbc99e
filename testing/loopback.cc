#include "testing/loopback.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace testing_support {

Listener listen_on_loopback(const char* who) {
  Listener l;
  l.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (l.fd < 0 || ::bind(l.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ||
      ::listen(l.fd, 16) || ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&addr), &len)) {
    if (l.fd >= 0) ::close(l.fd);
    throw std::runtime_error(std::string(who) + ": cannot listen");
  }
  l.port = ntohs(addr.sin_port);
  return l;
}

}  // namespace testing_support
