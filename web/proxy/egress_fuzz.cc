// Fuzz target: the egress proxy's reading of a client's request head and its
// verdict on the target. The input is what the client sends; the policy
// names one host no resolver knows, so no connection leaves this process and
// every answer the client gets is a refusal.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "web/net/resolver.h"
#include "web/net/socket.h"
#include "web/proxy/egress.h"

namespace {

struct NoNames final : web::net::Resolver {
  std::vector<web::net::SocketAddress> resolve(std::string_view, uint16_t) const override {
    return {};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Within what a socket buffers.
  if (size > 65536) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  if (size > 0 && send(fds[1], data, size, 0) != static_cast<ssize_t>(size)) {
    close(fds[0]);
    close(fds[1]);
    return 0;
  }
  shutdown(fds[1], SHUT_WR);
  static const NoNames no_names;
  browser::proxy::Egress egress;
  egress.policy = browser::host::WebRules{.hosts = {"only.invalid"}, .extra = {}};
  egress.resolver = &no_names;
  browser::proxy::handle_client(web::net::Socket(fds[0]), egress);

  char answer[4096];
  const ssize_t n = recv(fds[1], answer, sizeof answer, MSG_DONTWAIT);
  constexpr std::string_view kRefused = "HTTP/1.1 403 Forbidden\r\n";
  if (n > 0 && !std::string_view(answer, static_cast<size_t>(n)).starts_with(kRefused))
    __builtin_trap();
  close(fds[1]);
  return 0;
}
