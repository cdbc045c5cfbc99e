// Name resolution behind an interface, so that what a name resolves to can
// be scripted in tests. The system resolver asks the operating system.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "web/net/ip.h"

namespace web::net {

class Resolver {
 public:
  virtual ~Resolver() = default;
  // The addresses of host (a name or an IP literal) with the port, in the
  // resolver's order; empty when the look-up fails or finds nothing.
  virtual std::vector<SocketAddress> resolve(std::string_view host, uint16_t port) const = 0;
};

const Resolver& system_resolver();

}  // namespace web::net
