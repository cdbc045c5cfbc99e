// The egress proxy: lets another program (a browser, a process in a
// container) reach only the hosts a policy names. It takes CONNECT tunnels
// and plain-http requests in absolute form, one thread per connection:
//   serve(listen, policy, upstream): listens at "address:port" and serves
//     until the process ends; an error only when it cannot listen. Without
//     an upstream everything goes directly.
//   serve_listener: the accept loop on a socket already listening; it ends
//     when that socket is shut down.
//   handle_client: one connection: the request head (a line of at most 8192
//     bytes, at most 101 header lines, 30 seconds for each read) or the
//     connection is closed unanswered; then the target under the policy,
//     the answer or the refusal, and the relay. A plain-http request goes on
//     with "Connection: close" (unless it asks for an upgrade): every
//     request's host is checked, so none may follow it on that connection.
//   check_block_list: the proxy's connect: the host list (no pattern, no
//     way), in the path form the block list of the server's own networks,
//     then the upstream proxy or each address in turn.
//   refuse: "403 Forbidden" with "orvo: {reason}\n", and the stream closed.
//   LoopbackProxy: an egress proxy on a loopback port the system picks,
//     served on a thread of its own while the object lives.
// The policy's three forms: the rules form (its `hosts` patterns), the path
// form (a hosts file and a block-list file, both read again for every
// connection, so an edit applies to the next one), and the address form:
// the fetch's own address policy (host/policy.h) over rules that may be
// replaced while the proxy serves (each connection reads them once): a
// listed host may be of this computer or the intranet, any other host only
// public.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "base/error.h"
#include "web/host/rules.h"
#include "web/net/resolver.h"
#include "web/net/socket.h"

namespace browser::proxy {

struct PolicyFiles {
  std::string hosts_file;  // one host pattern per line
  std::string block_file;  // one network per line ("172.17.0.0/16")
};
class SharedRules {
 public:
  void set(host::WebRules rules);
  host::WebRules get() const;

 private:
  mutable std::mutex mu_;
  host::WebRules rules_;
};
struct AddressPolicy {
  std::shared_ptr<SharedRules> rules = std::make_shared<SharedRules>();
};
using ProxyPolicy = std::variant<host::WebRules, PolicyFiles, AddressPolicy>;

struct Egress {
  ProxyPolicy policy;
  std::optional<std::string> upstream;
  const web::net::Resolver* resolver = &web::net::system_resolver();
};

Result<void> serve(std::string_view listen, ProxyPolicy policy,
                   std::optional<std::string> upstream);
Result<void> serve(std::string_view listen, ProxyPolicy policy);
void serve_listener(const web::net::Socket& listener, std::shared_ptr<const Egress> egress);
void handle_client(web::net::Socket client, const Egress& egress);

Result<web::net::Socket> check_block_list(const Egress& egress, std::string_view host,
                                          uint16_t port);
void refuse(web::net::Socket client, std::string_view reason);

class LoopbackProxy {
 public:
  static Result<std::unique_ptr<LoopbackProxy>> start(Egress egress);
  ~LoopbackProxy();
  LoopbackProxy(const LoopbackProxy&) = delete;
  LoopbackProxy& operator=(const LoopbackProxy&) = delete;
  uint16_t port() const;
  // "127.0.0.1:{port}"
  std::string address() const;

 private:
  explicit LoopbackProxy(web::net::Socket listener);
  web::net::Socket listener_;
  std::thread thread_;
};

}  // namespace browser::proxy
