/*
 * Looks names up with getaddrinfo and puts a deadline on that call, which has none of its own. The
 * look-up runs on a detached thread and hands its list over through a shared record the caller
 * waits on. A failed look-up gives an empty list, while a missed deadline or a thread that did not
 * start gives an error, so callers can tell the two apart.
 */
#include "web/net/resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/fill.h"
#include "base/thread.h"

namespace web::net {
namespace {

Error late(std::string_view host) {
  return Error(remote::fill("{} 를 제때 찾지 못했다(DNS)", {host}));
}

std::vector<SocketAddress> system_lookup(const std::string& name, uint16_t port) {
  std::vector<SocketAddress> out;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return out;
  for (const addrinfo* a = list; a; a = a->ai_next) {
    SocketAddress s;
    s.port = port;
    if (a->ai_family == AF_INET) {
      std::memcpy(s.ip.bytes.data(), &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr,
                  4);
    } else if (a->ai_family == AF_INET6) {
      s.ip.v6 = true;
      std::memcpy(s.ip.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr,
                  16);
    } else {
      continue;
    }
    out.push_back(s);
  }
  freeaddrinfo(list);
  return out;
}

class SystemResolver final : public Resolver {
 public:
  std::vector<SocketAddress> resolve(std::string_view host, uint16_t port) const override {
    return system_lookup(std::string(host), port);
  }
  Result<std::vector<SocketAddress>> resolve_until(std::string_view host, uint16_t port,
                                                   Instant deadline) const override {
    // The name is copied because the thread may still use it after the caller, and the text behind
    // host, are gone.
    return wait_for_lookup(
        host, [name = std::string(host), port] { return system_lookup(name, port); }, deadline);
  }
};

}  // namespace

Result<std::vector<SocketAddress>> Resolver::resolve_until(std::string_view host, uint16_t port,
                                                           Instant deadline) const {
  if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(late(host));
  return resolve(host, port);
}

const Resolver& system_resolver() {
  static const SystemResolver resolver;
  return resolver;
}

Result<std::vector<SocketAddress>> wait_for_lookup(std::string_view host,
                                                   std::function<std::vector<SocketAddress>()> look,
                                                   Instant deadline) {
  if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(late(host));
  struct Pending {
    std::mutex mu;
    std::condition_variable done;
    std::optional<std::vector<SocketAddress>> answer;
  };
  // Shared by caller and thread: after a time-out the caller returns while the thread still locks
  // mu and stores its answer, so the last holder frees it.
  const auto pending = std::make_shared<Pending>();
  Result<void> started = orvo::start_detached("이름 찾기", [pending, look = std::move(look)] {
    // Runs before the lock is taken. Holding mu here would keep the waiter from getting it back at
    // the deadline.
    std::vector<SocketAddress> found = look();
    std::lock_guard lock(pending->mu);
    pending->answer = std::move(found);
    pending->done.notify_all();
  });
  // Not found, with the reason: an empty answer would pass for a name that
  // does not resolve here.
  if (!started)
    return fail(remote::fill("{} 를 찾지 못했다(DNS): {}", {host, started.error().render()}));
  std::unique_lock lock(pending->mu);
  // The predicate covers an answer stored before the wait began as well as spurious wake-ups, and
  // an answer present when the deadline strikes still counts.
  if (!pending->done.wait_until(lock, deadline, [&] { return pending->answer.has_value(); }))
    return std::unexpected(late(host));
  return *std::move(pending->answer);
}

}  // namespace web::net
