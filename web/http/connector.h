// How one fetch reaches its server. A Connector opens the connection for a
// scheme, host and port; NetSettings, the fetcher's connector, goes direct,
// through an HTTP proxy from the environment (plain http in absolute form,
// anything else through a CONNECT tunnel), or direct again for hosts that
// NO_PROXY names. Through a proxy the proxy resolves the name, but a name
// that resolves here (by the deadline) to an address the policy refuses is
// refused unless listed. Every connection it gives bounds each read and
// write by the deadline, the proxy's answer to CONNECT included; the TCP
// connect itself has its own 10-second limit per address.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "web/host/rules.h"
#include "web/http/stream.h"
#include "web/net/resolver.h"

namespace web::http {

struct Connection {
  std::unique_ptr<NetStream> stream;
  bool via_proxy = false;  // plain http to an HTTP proxy: the target goes in absolute form
};

class Connector {
 public:
  virtual ~Connector() = default;
  // scheme lower-case; host lower-case, without brackets.
  virtual Result<Connection> connect(std::string_view scheme, std::string_view host, uint16_t port,
                                     Deadline deadline) = 0;
};

struct NetSettings final : Connector {
  browser::host::WebRules rules;
  std::vector<std::string> no_proxy;  // lower-case host suffixes, or "*"
  std::optional<std::string> proxy;   // as found in the environment, trimmed
  const net::Resolver* resolver = &net::system_resolver();

  Result<Connection> connect(std::string_view scheme, std::string_view host, uint16_t port,
                             Deadline deadline) override;
  // True when NO_PROXY sends this host past the proxy.
  bool bypasses_proxy(std::string_view host) const;
};

// The proxy variables for an address, in the order tried: HTTPS_PROXY,
// https_proxy, ALL_PROXY, all_proxy for https; HTTP_PROXY, http_proxy,
// ALL_PROXY, all_proxy for anything else.
std::span<const std::string_view> proxy_variables(std::string_view url);

// A variable's value trimmed; nothing when unset, blank or not UTF-8.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
std::optional<std::string> env_value(std::string_view name);

// The fetch's connector from the environment (never fails: unusable
// variables mean no proxy or no exceptions). `lookup` stands in for the
// environment.
NetSettings proxy_settings_from_env(browser::host::WebRules rules,
                                    std::span<const std::string_view> variables);
NetSettings proxy_settings_from(browser::host::WebRules rules,
                                std::span<const std::string_view> variables,
                                const EnvLookup& lookup);

// The fetch's choice of proxy for any request, read from the environment at
// once for both schemes, for a program that forwards requests of either
// (the browser's guard): the proxy of each scheme's variables, and the
// NO_PROXY exceptions.
struct ProxyChoice {
  std::optional<std::string> https;  // for "https"
  std::optional<std::string> http;   // for any other scheme
  std::vector<std::string> no_proxy;

  // The proxy a request of this scheme (lower-case) to this host goes
  // through, as the fetch would take it; nothing: directly.
  std::optional<std::string> proxy_for(std::string_view scheme, std::string_view host) const;
  bool operator==(const ProxyChoice&) const = default;
};
ProxyChoice proxy_choice_from_env();
ProxyChoice proxy_choice_from(const EnvLookup& lookup);

}  // namespace web::http
