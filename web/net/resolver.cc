#include "web/net/resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

namespace web::net {
namespace {

class SystemResolver final : public Resolver {
 public:
  std::vector<SocketAddress> resolve(std::string_view host, uint16_t port) const override {
    std::vector<SocketAddress> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string name(host);
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return out;
    for (const addrinfo* a = list; a; a = a->ai_next) {
      SocketAddress s;
      s.port = port;
      if (a->ai_family == AF_INET) {
        std::memcpy(s.ip.bytes.data(), &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr,
                    4);
      } else if (a->ai_family == AF_INET6) {
        s.ip.v6 = true;
        std::memcpy(s.ip.bytes.data(),
                    &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr, 16);
      } else {
        continue;
      }
      out.push_back(s);
    }
    freeaddrinfo(list);
    return out;
  }
};

}  // namespace

const Resolver& system_resolver() {
  static const SystemResolver resolver;
  return resolver;
}

}  // namespace web::net
