// The egress proxy: lets another program (a browser, a process in a
// container) reach only the hosts a policy names. It takes CONNECT tunnels
// and plain-http requests in absolute form, each connection on a thread of
// its own, at most 64 connections at once:
//   serve(listen, policy, upstream): listens at "address:port" and serves
//     until the process ends; an error only when it cannot listen. Without
//     an upstream everything goes directly.
//   serve_listener: the accept loop on a socket already listening; it ends
//     when that socket is shut down. A connection the egress's `admit`
//     refuses, or one past the 64 served at once, is closed unanswered as
//     it is accepted; so is one whose thread the system refuses.
//   handle_client: one connection: the request head (a line of at most 8192
//     bytes, at most 101 header lines, at most 65536 bytes in all, the
//     whole of it within the egress's head_time of the accept) or the
//     connection is closed unanswered. A head that a reader further on
//     could take another way (request_end.h: a carriage return or a NUL, a
//     folded line, a name that is not a token) is refused. Then the target
//     under the policy, the answer or the refusal, and the relay, which
//     ends with the client's end, or once the client has taken what the
//     target sent before its end (relay.h). A plain-http request goes
//     on with its lines ended by "\r\n" (a line feed alone is taken for a
//     line end too) and with "Connection: close": every request's host is
//     checked, so none may follow it on that connection. To its own target
//     an upgrade may stay asked for; to a proxy, which takes whatever host
//     a request names, it is not: the request goes with its body as its
//     head declares it (request_end.h), and nothing the client sends after
//     that is passed on (a head whose body length is unclear is refused).
//   open_forward: where one request goes under the policy: a connection to
//     its target (directly or through a CONNECT tunnel of an upstream
//     proxy), or to a proxy that takes it in absolute form. The way there
//     (the name looked up, the proxy's answer) ends by the deadline.
//   check_block_list: open_forward for a tunnel: the host list (no pattern,
//     no way), in the path form the block list of the server's own
//     networks, then the upstream proxy or each address in turn.
//   refuse: "403 Forbidden" with "orvo: {reason}\n", and the stream closed.
//   LoopbackProxy: an egress proxy on a loopback port the system picks,
//     served on a thread of its own while the object lives.
// The policy's three forms: the rules form (its `hosts` patterns), the path
// form (a hosts file and a block-list file, both read again for every
// connection, so an edit applies to the next one), and the address form:
// the fetch's own way over settings that may be replaced while the proxy
// serves (each connection reads them once): its address policy (a listed
// host may be of this computer or the intranet, any other host only
// public) and its proxies from the environment (the scheme's proxy unless
// NO_PROXY names the host; a tunnel counts as https; a proxied name that
// resolves here to a refused address is refused unless listed). A fixed
// upstream, when given, carries every connection through a tunnel instead.
// No connection is ever sent on to the proxy's own listening address: an
// upstream that leads back to it is refused.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "base/thread.h"
#include "web/host/rules.h"
#include "web/http/connector.h"
#include "web/net/resolver.h"
#include "web/net/socket.h"
#include "web/proxy/relay.h"

namespace browser::proxy {

struct PolicyFiles {
  std::string hosts_file;  // one host pattern per line
  std::string block_file;  // one network per line ("172.17.0.0/16")
};
struct AddressSettings {
  host::WebRules rules;
  web::http::ProxyChoice proxies;
};
class SharedSettings {
 public:
  void set(AddressSettings settings);
  AddressSettings get() const;

 private:
  mutable std::mutex mu_;
  AddressSettings settings_;
};
struct AddressPolicy {
  std::shared_ptr<SharedSettings> settings = std::make_shared<SharedSettings>();
};
using ProxyPolicy = std::variant<host::WebRules, PolicyFiles, AddressPolicy>;

struct Egress {
  ProxyPolicy policy;
  std::optional<std::string> upstream;
  const web::net::Resolver* resolver = &web::net::system_resolver();
  // Where this proxy listens (filled in when it starts to).
  std::optional<web::net::SocketAddress> self = std::nullopt;
  // Who may use the proxy, asked of each connection as it is accepted;
  // none: anyone who reaches it.
  std::function<bool(const web::net::Socket& client)> admit = nullptr;
  // How long a client has for its whole request head, from the accept.
  std::chrono::milliseconds head_time = std::chrono::seconds(30);
  // How long the target of a relayed connection may say nothing after the
  // client's end before it is cut off (and the client after the target's).
  std::chrono::milliseconds quiet_time = kQuietSide;
};

struct Forward {
  web::net::Socket socket;
  bool absolute_form = false;  // a proxy's: the request goes with its whole URL
};

Result<void> serve(std::string_view listen, ProxyPolicy policy,
                   std::optional<std::string> upstream);
Result<void> serve(std::string_view listen, ProxyPolicy policy);
void serve_listener(const web::net::Socket& listener, std::shared_ptr<const Egress> egress);
void handle_client(web::net::Socket client, const Egress& egress,
                   web::net::Instant accepted = std::chrono::steady_clock::now());

Result<Forward> open_forward(const Egress& egress, std::string_view scheme, std::string_view host,
                             uint16_t port, web::net::Instant deadline);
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
  orvo::Thread thread_;
};

}  // namespace browser::proxy
