// Name resolution behind an interface, so that what a name resolves to can
// be scripted in tests. The system resolver asks the operating system.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "web/net/ip.h"

namespace web::net {

using Instant = std::chrono::steady_clock::time_point;

class Resolver {
 public:
  virtual ~Resolver() = default;
  // The addresses of host (a name or an IP literal) with the port, in the
  // resolver's order; empty when the look-up fails or finds nothing.
  virtual std::vector<SocketAddress> resolve(std::string_view host, uint16_t port) const = 0;
  // The same, waited for until the deadline at most; an error when the
  // deadline comes first ("{host} 를 제때 찾지 못했다(DNS)") or the look-up
  // could not be started, never an empty answer in its place. The system
  // resolver stops waiting at the deadline (the look-up itself cannot be
  // stopped and ends unobserved); this default answers at once, unless the
  // deadline has already passed.
  virtual Result<std::vector<SocketAddress>> resolve_until(std::string_view host, uint16_t port,
                                                           Instant deadline) const;
};

const Resolver& system_resolver();

// Runs `look` for host on a thread of its own and waits for its answer until
// the deadline; the errors of resolve_until. The thread then goes on alone,
// so `look` must own everything it uses.
Result<std::vector<SocketAddress>> wait_for_lookup(std::string_view host,
                                                   std::function<std::vector<SocketAddress>()> look,
                                                   Instant deadline);

}  // namespace web::net
