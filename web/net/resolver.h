// Name resolution behind an interface, so that what a name resolves to can
// be scripted in tests. The system resolver asks the operating system.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "web/net/ip.h"

namespace web::net {

using Instant = std::chrono::steady_clock::time_point;

class Resolver {
 public:
  virtual ~Resolver() = default;
  // The addresses of host (a name or an IP literal) with the port, in the
  // resolver's order; empty when the look-up fails or finds nothing.
  virtual std::vector<SocketAddress> resolve(std::string_view host, uint16_t port) const = 0;
  // The same, waited for until the deadline at most; nothing when the
  // deadline comes first. The system resolver stops waiting at the deadline
  // (the look-up itself cannot be stopped and ends unobserved); this default
  // answers at once, unless the deadline has already passed.
  virtual std::optional<std::vector<SocketAddress>> resolve_until(std::string_view host,
                                                                  uint16_t port,
                                                                  Instant deadline) const;
};

const Resolver& system_resolver();

// Runs `look` on a thread of its own and waits for its answer until the
// deadline; nothing when the deadline comes first. The thread then goes on
// alone, so `look` must own everything it uses.
std::optional<std::vector<SocketAddress>> wait_for_lookup(
    std::function<std::vector<SocketAddress>()> look, Instant deadline);

}  // namespace web::net
